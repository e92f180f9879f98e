#!/usr/bin/env bash
# Draws the README's eight moments with the web's drawing path (GL 1.1 emulated over ES 2,
# KIVERA_GLES2=ON) on Mesa, and fails when one of them is more than 3 levels (mean absolute
# difference) from the desktop build's frame at the same moment.
#
#   scripts/test-gles2.sh [BUILD]     BUILD: the desktop build (default build/), made first
#
# build-gles2/  the ES 2 variant (the demo alone); out/gles2-test/ the pictures and report.
# Headless: SDL's offscreen driver and Mesa's software renderer; no display needed.
set -euo pipefail

me=test-gles2
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-$repo/build}")
variant=$repo/build-gles2
out=$repo/out/gles2-test
moments=(8 17 24 36 52 66 82 92)
limit=3

say() { echo "$me: $*"; }
die() { echo "$me: error: $*" >&2; exit 1; }

[ -x "$build/kivera6-invitro" ] && [ -x "$build/kivera-tool" ] ||
  die "no $build/kivera6-invitro and kivera-tool: build the desktop demo first"
data=$repo/data
[ -f "$data/music.snc" ] || die "no generated data in $data"

start=$SECONDS
if [ ! -f "$variant/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$variant" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVERA_GLES2=ON \
    -DKIVERA_GENERATE_DATA=OFF -DKIVERA_BENCH=OFF >/dev/null
fi
nice cmake --build "$variant" --target kivera6-invitro -j "${JOBS:-2}" >/dev/null ||
  die "the ES 2 variant does not build (cmake --build $variant --target kivera6-invitro)"
say "ES 2 variant built in $((SECONDS - start)) s"

rm -rf "$out"
mkdir -p "$out"
export SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy
desktop=() gles2=()
for t in "${moments[@]}"; do
  desktop+=(--screenshot "$t" "$out/desktop-$t.png")
  gles2+=(--screenshot "$t" "$out/gles2-$t.png")
done
start=$SECONDS
nice "$build/kivera6-invitro" --data "$data" --seed 1 "${desktop[@]}" >/dev/null
nice "$variant/kivera6-invitro" --data "$data" --seed 1 "${gles2[@]}" >"$out/gles2.log" 2>&1 ||
  { cat "$out/gles2.log" >&2; die "the ES 2 variant failed"; }
say "sixteen pictures in $((SECONDS - start)) s"

failed=0
for t in "${moments[@]}"; do
  report=$("$build/kivera-tool" compare "$out/desktop-$t.png" "$out/gles2-$t.png")
  mean=$(python3 -c 'import json, sys; print(json.loads(sys.argv[1])["mean_abs_diff"])' "$report")
  if python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) <= float(sys.argv[2]) else 1)' "$mean" "$limit"; then
    say "T=$t mean abs diff $mean"
  else
    say "T=$t mean abs diff $mean, over $limit: $out/desktop-$t.png vs $out/gles2-$t.png"
    failed=1
  fi
  echo "$t $report" >>"$out/report.txt"
done
[ $failed = 0 ] || die "the ES 2 path drifted from the desktop's frames"
say "all eight moments within $limit levels"
