#!/usr/bin/env bash
# soak-loop.sh [LOOPS] : --loop, offline at 10 fps on a sync track of 0.5 s parts, for
# LOOPS loops (default 12); checks that every loop from the second on draws the same frames
# and prints the resident memory at the start of each loop.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$here/build}
loops=${1:-12}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data"
for f in "$here"/data/* ; do ln -s "$f" "$work/data/$(basename "$f")"; done
rm "$work/data/music.snc"
{
  echo parts; printf '%s\n' 0.5 1.0 1.5 2.0 2.5 3.0 3.5 4.0
  echo "track 1"; printf '%s\n' 0.3 0.8 1.2 1.7 2.2 2.6 3.1 3.6
} > "$work/sync.txt"
"$build/kivera-tool" sync-build "$work/sync.txt" "$work/data/music.snc" > /dev/null
per_loop=41  # about: the frames to 4.0 s at 10 fps and the black one; the run says exactly
seconds=$(( loops * per_loop / 10 + 1 ))
start=$(date +%s)
LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen \
  "$build/kivera6-invitro" --no-dialogs --seed 1 --data "$work/data" --loop --print-frames \
  --fps 10 --duration "$seconds" --capture "$work/frames" 2> "$work/stderr" | tee "$work/out" |
  grep '^loop' || true
per_loop=$(sed -n 's/^loop 2 starts after \([0-9]*\) frames.*/\1/p' "$work/out")
echo "wall: $(( $(date +%s) - start )) s for $loops loops"
# The first loop starts from start-up's GL state; from the second on, loops must agree.
different=0
for (( l = 2; l < loops; l++ )); do
  for (( n = 0; n < per_loop; n++ )); do
    a=$(printf '%s/frames/%06d.png' "$work" $(( per_loop + n )))
    b=$(printf '%s/frames/%06d.png' "$work" $(( l * per_loop + n )))
    [ -f "$b" ] || continue
    cmp -s "$a" "$b" || { echo "loop $(( l + 1 )) frame $n differs from loop 2"; different=$(( different + 1 )); }
  done
done
for (( n = 0; n < per_loop; n++ )); do
  cmp -s "$(printf '%s/frames/%06d.png' "$work" $n)" "$(printf '%s/frames/%06d.png' "$work" $(( per_loop + n )))" ||
    echo "(known) loop 1 frame $n differs from loop 2"
done
echo "frames of loops 3 and later differing from loop 2: $different"
[ "$different" -eq 0 ]
