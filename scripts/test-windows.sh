#!/usr/bin/env bash
# Tests the Windows release under Wine on Xvfb (Mesa's llvmpipe, as the Linux tests): run
# after `scripts/release-windows.sh --tests`, as root or through sudo (installs Wine and Xvfb).
#   1. the unit tests, cross-compiled, under ctest with Wine as the emulator
#   2. the zip unpacked in one directory and started from another:
#      - --seed 1 screenshots at the README's eight moments against the Linux build's:
#        identical, or a mean difference of at most 0.5 level with 99.5% of the pixels
#        within 2 levels (the figures are printed; the pictures stay in build-windows/check/)
#      - a live run ended by Escape exits 0; no data directory exits 1 with the message;
#        a bad option exits 2; --help reaches stdout
#      - a 1 s capture at 10 fps to a directory: 10 frames and a music.wav as long as Linux's
#      - a data directory and a screenshot named outside ASCII
#   scripts/test-windows.sh [ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"
SECONDS=0
say() { echo "test-windows: $* (${SECONDS} s)" >&2; }
fail() { echo "test-windows: FAILED: $*" >&2; failures=$((failures + 1)); }
failures=0

./scripts/install-deps.sh --windows

zip="$(ls build-windows/packages/kivera6-invitro-*-windows-x64.zip)"
[ -x build-windows/build/kivera-tests.exe ] || { echo "test-windows: run scripts/release-windows.sh --tests first" >&2; exit 2; }

# A Wine prefix of our own; no Mono or Gecko (nothing here needs them, and their installer
# would wait for a click).
export WINEPREFIX="$repo/build-windows/wine"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy

# The Linux build the frames are compared with (the release script built it).
linux_demo="$repo/build/kivera6-invitro"
tool="$repo/build/kivera-tool"

# Everything below runs on an Xvfb screen like the Linux tests': Wine's windows and GL
# contexts live there. The script starts itself again under xvfb-run once.
if [ -z "${KIVERA_UNDER_XVFB:-}" ]; then
  status=0
  KIVERA_UNDER_XVFB=1 xvfb-run -a -s '-screen 0 1024x768x24' "$0" "$@" || status=$?
  exit "$status"
fi

run_checks() {
  # One server for every run, and Wine's own background programs started now with no
  # output: started by a test, they would hold its output pipe open, and ctest would wait.
  mkdir -p "$WINEPREFIX"
  wineserver -p
  wineboot -i >/dev/null 2>&1 || true
  say "Wine prefix ready"

  # 1. The unit tests.
  if ctest --test-dir build-windows/build --output-on-failure -j2 "$@" > build-windows/ctest.log 2>&1; then
    say "unit tests: $(grep -E 'tests passed|tests failed' build-windows/ctest.log)"
  else
    # Each failed test's own output, not only the summary: a failure seen once under Wine
    # must be readable from the CI log alone.
    awk '/\*\*\*Failed|\*\*\*Timeout|\*\*\*Exception/ {show = 1} /^ *Start +[0-9]+:/ {show = 0} show' \
      build-windows/ctest.log >&2
    grep -A20 'The following tests FAILED' build-windows/ctest.log >&2 || true
    # Wine itself now and then fails to make a window under load; a test that passes when
    # run again alone is reported as such, a test that fails twice fails the run.
    if ctest --test-dir build-windows/build --output-on-failure --rerun-failed \
      > build-windows/ctest-again.log 2>&1; then
      say "unit tests: failed once under Wine, passed when run again alone (first output above)"
    else
      cat build-windows/ctest-again.log >&2
      fail "unit tests: $(grep -E 'tests passed|tests failed' build-windows/ctest-again.log || echo 'see build-windows/ctest-again.log')"
    fi
  fi
  grep -h -o 'Skipped.*' build-windows/ctest.log >/dev/null || true

  # 2. The release as a user gets it.
  check="$repo/build-windows/check"
  rm -rf "$check"
  mkdir -p "$check/unpacked" "$check/elsewhere" "$check/linux" "$check/empty"
  unzip -q "$zip" -d "$check/unpacked"
  exe="$(ls "$check"/unpacked/*/kivera6-invitro.exe)"
  for text in kivera6.nfo file_id.diz; do
    [ -s "$(dirname "$exe")/$text" ] || fail "$text is not beside the program in the zip"
  done
  cd "$check/elsewhere"

  moments=(8 17 24 36 52 66 82 92)
  shots=() linux_shots=()
  for t in "${moments[@]}"; do
    shots+=(--screenshot "$t" "t$t.png")
    linux_shots+=(--screenshot "$t" "$check/linux/t$t.png")
  done
  (cd "$repo" && SDL_VIDEODRIVER=offscreen "$linux_demo" --seed 1 "${linux_shots[@]}") 2>/dev/null
  if wine "$exe" --seed 1 "${shots[@]}" 2> windows-screenshots.err; then
    for t in "${moments[@]}"; do
      figures="$("$tool" compare "t$t.png" "$check/linux/t$t.png")"
      echo "test-windows: T=$t $figures" >&2
      python3 - "$figures" <<'PY' || fail "the frame at T=$t differs from Linux's beyond the allowance"
import json, sys
f = json.loads(sys.argv[1])
sys.exit(0 if f["identical"] or (f["mean_abs_diff"] <= 0.5 and f["pixels_within_2"] >= 99.5) else 1)
PY
    done
  else
    cat windows-screenshots.err >&2
    fail "the screenshots at the eight moments"
  fi
  say "eight moments compared"

  status=0; wine "$exe" --window --test-keys 1:escape --no-dialogs 2> live.err || status=$?
  [ "$status" -eq 0 ] || { cat live.err >&2; fail "a live run ended by Escape exited $status"; }

  cp "$exe" "$check/empty/"
  status=0; (cd "$check/empty" && wine ./kivera6-invitro.exe --no-dialogs --seed 1 --screenshot 1 x.png) 2> nodata.err || status=$?
  { [ "$status" -eq 1 ] && grep -q "no data directory found" nodata.err; } ||
    { cat nodata.err >&2; fail "no data directory: exit $status"; }

  status=0; wine "$exe" --bad-option 2> bad.err || status=$?
  { [ "$status" -eq 2 ] && grep -q -- "--bad-option" bad.err; } || { cat bad.err >&2; fail "a bad option: exit $status"; }

  status=0; wine "$exe" --help > help.out 2>&1 || status=$?
  { [ "$status" -eq 0 ] && grep -q -- "--screenshot" help.out; } || fail "--help: exit $status, $(wc -c < help.out) bytes"

  wine "$exe" --seed 1 --capture frames --fps 10 --duration 1 > capture.out 2> capture.err ||
    { cat capture.err >&2; fail "a 1 s capture"; }
  (cd "$repo" && SDL_VIDEODRIVER=offscreen "$linux_demo" --seed 1 --capture "$check/linux/frames" --fps 10 --duration 1) >/dev/null 2>&1
  frames="$(ls frames/*.png 2>/dev/null | wc -l)"
  windows_wav="$(stat -c %s frames/music.wav 2>/dev/null || echo 0)"
  linux_wav="$(stat -c %s "$check/linux/frames/music.wav")"
  echo "test-windows: capture: $frames frames, music.wav $windows_wav bytes (Linux: $linux_wav)" >&2
  [ "$frames" -eq 10 ] && [ "$windows_wav" -eq "$linux_wav" ] || fail "the capture"

  # UTF-8 names: a data directory and a screenshot outside ASCII.
  cp -r "$(dirname "$exe")/data" "$check/Tromsø"
  wine "$exe" --no-dialogs --seed 1 --data "$check/Tromsø" --screenshot 24 "bilde-ø.png" 2> utf8.err ||
    { cat utf8.err >&2; fail "names outside ASCII"; }
  if [ -s "bilde-ø.png" ]; then
    echo "test-windows: bilde-ø.png from Tromsø: $("$tool" compare "bilde-ø.png" "$check/linux/t24.png")" >&2
  else
    fail "no bilde-ø.png"
  fi
  say "end-to-end checks done"
  cd "$repo"
  wineserver -k || true
}

run_checks "$@"
if [ "$failures" -ne 0 ]; then
  echo "test-windows: $failures check(s) failed" >&2
  exit 1
fi
say "all checks passed"
