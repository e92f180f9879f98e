#!/usr/bin/env bash
# Builds and runs every benchmark and prints one table (Markdown), also written to
# BUILD/bench-results/table.md next to the raw results.
#
#   bench/run.sh                 # everything: 33 minutes on 2 cores at load 15-22 (the whole-run memory step 12)
#   FRAMES=100 bench/run.sh      # fewer frames per scene
#
# Needs a display for the GL parts; without DISPLAY it runs itself under Xvfb. GL is
# Mesa's llvmpipe (LIBGL_ALWAYS_SOFTWARE=1), audio SDL's dummy driver. Run it on a quiet
# machine: wall times follow the load, CPU times much less (the table shows both).
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -z "${DISPLAY:-}" && -z "${KIVERA_BENCH_UNDER_XVFB:-}" ]]; then
  export KIVERA_BENCH_UNDER_XVFB=1
  exec xvfb-run -a -s '-screen 0 1024x768x24' "$0" "$@"
fi

BUILD="${BUILD:-build}"
FRAMES="${FRAMES:-300}"
OUT="$BUILD/bench-results"
export LIBGL_ALWAYS_SOFTWARE=1
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j2 >/dev/null
rm -rf "$OUT"
mkdir -p "$OUT"
DATA="$PWD/data"
DEMO="$PWD/$BUILD/kivera6-invitro"
note() { echo "bench/run.sh: $*" >&2; uptime >>"$OUT/load.txt"; }

# Google Benchmark programs: medians of 5 repetitions, wall and CPU time.
gbench() {
  note "$1"
  "$BUILD/bench-$1" --benchmark_repetitions=5 --benchmark_min_time=0.2 \
    --benchmark_report_aggregates_only=true --benchmark_out="$OUT/$2" \
    --benchmark_out_format=json >/dev/null
}
gbench Load3DS load3ds.json
gbench DecodePictures pictures.json
gbench Metafield metafield.json || note "Metafield: the scene's field differs from the plain loops"

# Start-up split by step, three runs (the first one also warms the page cache).
for run in 1 2 3; do
  note "Startup, run $run"
  "$BUILD/bench-Startup" "$DATA" >"$OUT/startup-$run.tsv"
done
# The demo itself: start-up, one frame (Escape held), shutdown, as one process.
for run in 1 2 3; do
  begun=$(date +%s%N)
  "$DEMO" --window --no-vsync --no-dialogs --test-hold-escape >/dev/null 2>&1
  echo -e "first_frame_wall_ms\t$(( ($(date +%s%N) - begun) / 1000000 ))" >>"$OUT/demo-first-frame.txt"
done

note "scene frames ($FRAMES per scene)"
"$BUILD/bench-scene_frames" "$DATA" "$FRAMES" >"$OUT/scene-frames.tsv"

# Peak memory of a whole run: every frame of the demo offline, the last one saved.
note "whole run for peak memory"
# Just before the end of part 7, read through the demo's own sync reader.
end=$("$BUILD/kivera-tool" sync-dump "$DATA/music.snc" |
  awk '/# end of part 7$/ { printf "%.2f", $1 - 0.05; found = 1 } END { exit !found }')
/usr/bin/time -v "$DEMO" --seed 1 --screenshot "$end" "$OUT/last-frame.png" >/dev/null 2>"$OUT/memory.txt"

python3 bench/report.py "$OUT" | tee "$OUT/table.md"
