#!/usr/bin/env bash
# soak-loop.sh [LOOPS] [FPS] : runs --loop offline (a capture of LOOPS loops at FPS frames a
# second, default 3 loops at 10 fps) on the demo's own data, and checks that every loop
# draws the first loop's frames and that resident memory stays flat. Prints the resident
# memory at the start of each loop, how many frames of each loop differ from the first
# loop's (with the sync part they are in), and the wall time. Exit 0 when no frame differs
# and the memory after the last loop is within 8 MB of that after the first.
# SHORT=1 uses a sync track of 0.5 s parts instead (a quick run of the same checks).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$here/build}
loops=${1:-3}
fps=${2:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data"
for f in "$here"/data/*; do ln -s "$f" "$work/data/$(basename "$f")"; done
if [ "${SHORT:-0}" = 1 ]; then
  rm "$work/data/music.snc"
  {
    echo parts; printf '%s\n' 0.5 1.0 1.5 2.0 2.5 3.0 3.5 4.0
    echo "track 1"; printf '%s\n' 0.3 0.8 1.2 1.7 2.2 2.6 3.1 3.6
  } > "$work/sync.txt"
  "$build/kivera-tool" sync-build "$work/sync.txt" "$work/data/music.snc" > /dev/null
fi
# Part ends from the track the run uses, to name the part of a differing frame.
mapfile -t ends < <("$build/kivera-tool" sync-dump "$work/data/music.snc" |
  awk '/^parts/{p=1; next} /^$/{p=0} p{print $1}')
last_end=${ends[${#ends[@]}-1]}
seconds=$(awk -v e="$last_end" -v l="$loops" -v f="$fps" 'BEGIN { printf "%.3f", l * (e + 2.0 / f) + 3.0 / f }')
start=$(date +%s)
LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen \
  "$build/kivera6-invitro" --no-dialogs --seed 1 --data "$work/data" --loop --print-frames \
  --fps "$fps" --duration "$seconds" --capture "$work/frames" 2> "$work/stderr" > "$work/out" ||
  { cat "$work/stderr"; exit 1; }
grep '^loop' "$work/out" || true
echo "wall: $(( $(date +%s) - start )) s for $loops loops at $fps fps"
per_loop=$(sed -n 's/^loop 2 starts after \([0-9]*\) frames.*/\1/p' "$work/out")
[ -n "$per_loop" ] || { echo "no second loop started"; exit 1; }
part_of() {  # frame number within a loop -> sync part
  awk -v t="$(awk -v n="$1" -v f="$fps" 'BEGIN { printf "%.6f", n / f + 0.1 }')" \
    'BEGIN { p = 0 } { if (t > $1) p = NR } END { print p }' < <(printf '%s\n' "${ends[@]}")
}
different=0
for (( l = 1; l < loops; l++ )); do
  for (( n = 0; n < per_loop; n++ )); do
    a=$(printf '%s/frames/%06d.png' "$work" "$n")
    b=$(printf '%s/frames/%06d.png' "$work" $(( l * per_loop + n )))
    [ -f "$b" ] || continue
    if ! cmp -s "$a" "$b"; then
      echo "loop $(( l + 1 )) frame $n (part $(part_of "$n")) differs from loop 1"
      different=$(( different + 1 ))
    fi
  done
done
echo "frames of later loops differing from loop 1: $different"
first=$(sed -n 's/^loop 2 starts .*resident \([0-9]*\) kB/\1/p' "$work/out")
final=$(sed -n 's/^loop [0-9]* starts .*resident \([0-9]*\) kB/\1/p' "$work/out" | tail -1)
echo "resident after the first loop: $first kB, after the last: $final kB"
[ "$different" -eq 0 ] && [ $(( final - first )) -le 8192 ]
