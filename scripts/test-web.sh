#!/usr/bin/env bash
# Tests the web release in a real browser: Debian's chromium, headless (WebGL on SwiftShader),
# driven by scripts/test-web.py over the DevTools protocol against a local server. Fails when
# the page logs an error, when a picture of an 800x600 window at one of the README's eight
# moments (?t=T&seed=1&still) is more than 3 levels (mean absolute difference) from the
# Linux build's frame, when the music does not play (the audio context's clock stands), or
# when a WebGL context lost under the playing demo is not said on the page.
#
#   scripts/test-web.sh        after scripts/release-web.sh (build-web/site, build/)
#
# out/web-test/: web-T.png, linux-T.png, report.json (timings, audio, console).
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"
me=test-web
site=$repo/build-web/site
out=$repo/out/web-test
moments=(8 17 24 36 52 66 82 92)
limit=3

say() { echo "$me: $*" >&2; }
die() { echo "$me: error: $*" >&2; exit 1; }

[ -f "$site/index.html" ] && [ -f "$site/kivera6-invitro.wasm" ] || die "no site in $site: run scripts/release-web.sh"
[ -x build/kivera6-invitro ] && [ -x build/kivera-tool ] || die "no Linux build in build/"
./scripts/install-deps.sh --web

SECONDS=0
rm -rf "$out"
mkdir -p "$out"
shots=()
for t in "${moments[@]}"; do shots+=(--screenshot "$t" "$out/linux-$t.png"); done
SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy \
  nice build/kivera6-invitro --data data --seed 1 "${shots[@]}" >/dev/null
say "Linux frames in ${SECONDS} s"

# Debian's python3, which python3-websocket belongs to, whatever python3 comes first on PATH.
/usr/bin/python3 scripts/test-web.py "$site" "$out" "${moments[@]}" >"$out/report.json" ||
  die "the browser run failed (see above)"
say "browser run done (${SECONDS} s)"

python3 - "$out/report.json" "$limit" "$repo/build/kivera-tool" "$out" "${moments[@]}" <<'EOF'
import json, subprocess, sys
report_path, limit, tool, out, moments = sys.argv[1], float(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5:]
report = json.load(open(report_path))
failures = []
for t in moments:
    moment = report["moments"][t]
    if moment["state"] != "still":
        failures.append(f"T={t}: the page ended {moment['state']}")
        continue
    compared = json.loads(subprocess.run([tool, "compare", f"{out}/linux-{t}.png", moment["picture"]],
                                         capture_output=True, text=True, check=True).stdout)
    moment["compare"] = compared
    mean = compared["mean_abs_diff"]
    print(f"test-web: T={t} mean abs diff {mean} (drawn in {moment['seconds']} s)", file=sys.stderr)
    if mean > limit:
        failures.append(f"T={t}: mean abs diff {mean} over {limit}")
for error in report["errors"]:
    failures.append(f"console: {error}")
audio = report.get("audio", {})
print(f"test-web: audio {audio}", file=sys.stderr)
if audio.get("state") != "running" or not audio.get("time_after", 0) > audio.get("time_before", 0):
    failures.append(f"the music does not play: {audio}")
lost = report.get("context_lost", {})
print(f"test-web: WebGL context lost while playing: {lost}", file=sys.stderr)
if lost.get("page_state") != "failed" or not any("WebGL context was lost" in e for e in lost.get("page_errors", [])):
    failures.append(f"a lost WebGL context is not said on the page: {lost}")
print(f"test-web: load to ready {report.get('load_to_ready_ms')} ms, to the first frame "
      f"{report.get('load_to_first_frame_s')} s", file=sys.stderr)
json.dump(report, open(report_path, "w"), indent=1)
for failure in failures:
    print(f"test-web: {failure}", file=sys.stderr)
sys.exit(1 if failures else 0)
EOF
say "all eight moments within $limit levels, no console error, the music plays (${SECONDS} s)"
