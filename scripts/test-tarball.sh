#!/usr/bin/env bash
# Runs the release .tar.gz where nothing of it is installed: in a brand-new Debian 12 root
# (../shared/tools/fresh-machine-test.sh, or FRESH_MACHINE_TEST) holding only what every
# desktop has, .ci/check-tarball.sh unpacks it in /opt, checks that every library it
# carries is found in its lib/ and none is missing, and takes the screenshot at 17 s from /
# through the start script, without a display. That picture must be the one this machine
# draws (the invitation card): identical, or at most a mean 0.5 level apart with 99.5% of
# pixels within 2 levels (kivera-tool compare), as another Mesa build may round differently.
# This machine's picture comes from build-release/ when scripts/release.sh built it here,
# else from the tarball unpacked here and run from / (so a CI host that only holds the
# packages can run the check too).
#
#   scripts/test-tarball.sh [TARBALL]   default: what scripts/release.sh made
#
# Needs root. Leaves both screenshots in build-release/tarball-check/.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"
tarball="${1:-$(ls build-release/packages/kivera6-invitro-*-linux-*.tar.gz 2>/dev/null | head -n 1)}"
[ -n "$tarball" ] && [ -f "$tarball" ] || { echo "test-tarball: no tarball; run scripts/release.sh first" >&2; exit 2; }
tarball="$(realpath "$tarball")"
fresh="${FRESH_MACHINE_TEST:-$repo/../shared/tools/fresh-machine-test.sh}"
[ -x "$fresh" ] || { echo "test-tarball: $fresh not found (set FRESH_MACHINE_TEST)" >&2; exit 2; }
SECONDS=0
check="$repo/build-release/tarball-check"
rm -rf "$check"
mkdir -p "$check"

if [ -x build-release/kivera6-invitro ] && [ -x build-release/kivera-tool ]; then
  demo="$repo/build-release/kivera6-invitro"
  tool="$repo/build-release/kivera-tool"
else
  mkdir "$check/here"
  tar -C "$check/here" -xzf "$tarball"
  demo="$(echo "$check"/here/*/kivera6-invitro)"
  tool="$(echo "$check"/here/*/bin/kivera-tool)"
fi
(cd / && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$demo" --seed 1 \
  --screenshot 17 "$check/reference.png")

# The root clones a small repository holding the tarball and the check.
bundle="$(mktemp -d)"
log="$(mktemp)"
trap 'rm -rf "$bundle" "$log"' EXIT
cp "$tarball" .ci/check-tarball.sh "$bundle"/
git -C "$bundle" init -q && git -C "$bundle" add . &&
  git -C "$bundle" -c user.name=test -c user.email=test@localhost commit -qm tarball
set +e
FRESH_KEEP=1 "$fresh" "$bundle" 'sh check-tarball.sh' 2>&1 | tee "$log"
status="${PIPESTATUS[0]}"
set -e
kept="$(sed -n 's/^fresh-machine-test: root kept at //p' "$log")"
if [ -n "$kept" ]; then
  cp "$kept/tmp/tarball-screenshot.png" "$check/unpacked.png" 2>/dev/null || true
  rm -rf "$kept"
fi
[ "$status" -eq 0 ] || { echo "test-tarball: the check in the fresh root failed" >&2; exit 1; }

figures="$("$tool" compare "$check/unpacked.png" "$check/reference.png")"
echo "test-tarball: the unpacked program's 17 s against this build's: $figures" >&2
mean="$(sed -n 's/.*"mean_abs_diff": \([0-9.]*\).*/\1/p' <<<"$figures")"
within="$(sed -n 's/.*"pixels_within_2": \([0-9.]*\).*/\1/p' <<<"$figures")"
if [[ "$figures" != *'"identical": true'* ]] &&
   ! awk -v m="$mean" -v w="$within" 'BEGIN { exit !(m <= 0.5 && w >= 99.5) }'; then
  echo "test-tarball: the unpacked program draws another picture" >&2
  exit 1
fi
echo "test-tarball: passed in ${SECONDS} s" >&2
