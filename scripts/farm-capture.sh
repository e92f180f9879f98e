#!/usr/bin/env bash
# farm-capture.sh [OPTIONS] OUT.mp4 [DEMO OPTIONS ...]: one capture drawn on several machines
# at once with GNU parallel, its frames gathered here and joined with the soundtrack into
# OUT.mp4 by ffmpeg, with the settings a one-process `--capture OUT.mp4` uses (so the video
# is the one a single machine would have made).
#
#   -S, --sshlogin LOGINS  the machines, as GNU parallel's --sshlogin takes them: ':' is this
#                          machine, "2/render1" two jobs at once on render1 (default one per
#                          machine: the renderer uses all of a machine's cores); default ':'
#   --ranges N             ranges the frames are split into (default 4 per job slot), so
#                          that faster machines take more of them
#   --demo PATH            the demo, at this path on every machine (default: the build
#                          beside this script)
#   --data DIR             its data, at this path on every machine (default: data beside it)
#   --work DIR             where the frames are gathered (default OUT.frames; new or empty);
#                          each machine writes its ranges under the same path, and they are
#                          copied back with rsync and removed there
#   --keep                 keep the frames after the join
#   DEMO OPTIONS           as for --capture: --seed N, --fps N, --duration S, --resolution WxH,
#                          --encoder-preset P (of the join), --loop ...
#
# Every machine must have the same build and data at the same paths, and the same Mesa (the
# frames are drawn by llvmpipe everywhere): a checksum of the demo, the data and the Mesa
# package is taken on each machine first, and a set whose checksums differ is refused, as is
# one that lists a machine twice (':' and its own ssh name). Remote machines need rsync, and
# ssh logins without a password (GNU parallel's own requirements).
# Exit 0 with OUT.mp4 written; 1 when a machine or a range failed (OUT.mp4 untouched); 2 for
# a bad command line.
set -euo pipefail
# GNU parallel runs a machine's jobs through $SHELL: started with an empty environment (cron,
# a CI job) there is none, and the remote jobs silently did nothing.
export SHELL="${SHELL:-/bin/bash}"
here=$(cd "$(dirname "$0")/.." && pwd)

help() { sed -n '2,/^$/s/^# \{0,1\}//p' "$0" | sed '/^set -euo/,$d'; }
usage() { help >&2; exit 2; }
fail() { echo "farm-capture: $*" >&2; exit 1; }

logins=":"
ranges=""
demo="$here/build/kivera6-invitro"
data="$here/data"
work=""
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    -S|--sshlogin) logins=${2:?}; shift 2 ;;
    --ranges) ranges=${2:?}; shift 2 ;;
    --demo) demo=${2:?}; shift 2 ;;
    --data) data=${2:?}; shift 2 ;;
    --work) work=${2:?}; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) help; exit 0 ;;
    -*) echo "farm-capture: unknown option $1" >&2; usage ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || usage
out=$1; shift
case "$out" in *.mp4|*.MP4) ;; *) echo "farm-capture: $out: the output is an .mp4" >&2; exit 2 ;; esac
fps=60
preset=ultrafast
demo_options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --fps) fps=${2:?}; demo_options+=("$1" "$2"); shift 2 ;;
    --encoder-preset) preset=${2:?}; shift 2 ;;  # the join's, not the ranges'
    --capture|--frames|--screenshot)
      echo "farm-capture: $1 is the farm's to give" >&2; exit 2 ;;
    *) demo_options+=("$1"); shift ;;
  esac
done
case "$ranges" in ""|[1-9]|[1-9][0-9]*) ;; *) echo "farm-capture: --ranges $ranges" >&2; exit 2 ;; esac
for tool in parallel ffmpeg; do
  command -v "$tool" > /dev/null || fail "needs $tool (scripts/install-deps.sh installs it)"
done
case "$demo" in /*) ;; *) demo=$(pwd)/$demo ;; esac
case "$data" in /*) ;; *) data=$(pwd)/$data ;; esac
mkdir -p "$(dirname "$out")"  # as a capture makes out/ for out/v.mp4
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
[ -n "$work" ] || work=$out.frames
mkdir -p "$work"
work=$(cd "$work" && pwd)
[ -z "$(ls -A "$work")" ] || { echo "farm-capture: $work is not empty" >&2; exit 2; }
# The machines other than this one: their copies of the ranges are removed at the end.
remotes=""
IFS=, read -ra entries <<< "$logins"
for entry in "${entries[@]}"; do
  [ "${entry#*/}" = : ] || remotes=$remotes${remotes:+,}$entry
done
quote() { printf "'%s'" "$(printf %s "$1" | sed "s/'/'\\\\''/g")"; }
finish() {
  [ -z "$remotes" ] || parallel --nonall -S "$remotes" \
    "rm -rf $(quote "$work/ranges"); rmdir $(quote "$work") 2>/dev/null; true" > /dev/null 2>&1 || true
  [ "$keep" = 1 ] || rm -rf "$work"
}
[ "$keep" = 1 ] || trap 'rm -rf "$work"' EXIT
cd "$work"

# The same build, data and driver everywhere, and no machine twice: one line per machine,
# "MACHINE-ID CHECKSUM" (and "busy" where another capture left its ranges). Symbolic links in
# the data count as what they point to.
fingerprint="{ cat /etc/machine-id 2>/dev/null || hostname; } | tr '\\n' ' ';
{ sha256sum < $(quote "$demo") && cd $(quote "$data") &&
  find -L . -type f | LC_ALL=C sort | while IFS= read -r f; do sha256sum \"\$f\"; done &&
  dpkg-query -W -f '\${Version}' libgl1-mesa-dri 2>/dev/null; } | sha256sum | cut -c1-16
[ ! -e $(quote "$work/ranges") ] || echo busy"
# This machine too, as it draws frame 0.
asked=$logins
[ "$remotes" != "$logins" ] || asked=$logins,:
parallel --nonall -S "$asked" --tag "$fingerprint" > fingerprints 2> fingerprints.err ||
  { cat fingerprints.err >&2; fail "a machine could not be asked for its checksum"; }
cat fingerprints >&2
IFS=, read -ra asked_entries <<< "$asked"
[ "$(wc -l < fingerprints)" = "${#asked_entries[@]}" ] ||
  fail "a machine did not answer ($(wc -l < fingerprints) of ${#asked_entries[@]} did); see the lines above"
! grep -q "busy\$" fingerprints || fail "$work/ranges is there on a machine; a capture writes its own"
[ "$(awk '{ print $NF }' fingerprints | sort -u | wc -l)" = 1 ] ||
  fail "the machines' builds, data or Mesa differ (checksums above); refusing to mix their frames"
[ "$(awk '{ print $(NF-1) }' fingerprints | sort | uniq -d | wc -l)" = 0 ] ||
  fail "one machine is listed twice (machine ids above); its jobs would share one directory"
# A failed sha256sum or cd leaves the checksum of nothing: a machine without the demo or data.
missing=$(printf '' | sha256sum | cut -c1-16)
! grep -q " $missing\$" fingerprints || fail "the demo or its data is missing on a machine"

# Every job draws with llvmpipe and without a window, whatever the machine has.
render=(env SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy
        "$demo" --no-dialogs --data "$data" "${demo_options[@]}")
# Frame 0 here first: it says how many frames the capture has, and its range writes the
# whole soundtrack.
trap finish EXIT  # from here on, ranges/ is this capture's on every machine
mkdir ranges
"${render[@]}" --capture ranges/0-0 --frames 0:0 2> first.err ||
  { cat first.err >&2; fail "frame 0 could not be drawn here"; }
total=$(sed -n "s/.* of the capture's \([0-9]*\) frames .*/\1/p" first.err)
[ -n "$total" ] || { cat first.err >&2; fail "the demo did not say how many frames there are"; }
size=$(sed -n "s/.* frames of \([0-9]*x[0-9]*\) at .*/\1/p" first.err)
echo "farm-capture: $total frames of $size at $fps fps on $logins" >&2

if [ -z "$ranges" ]; then
  slots=0
  for entry in "${entries[@]}"; do
    case "$entry" in [0-9]*/*) slots=$(( slots + ${entry%%/*} )) ;; *) slots=$(( slots + 1 )) ;; esac
  done
  ranges=$(( 4 * slots ))
fi
rest=$(( total - 1 ))
[ "$ranges" -le "$rest" ] || ranges=$rest
: > ranges.txt
for (( i = 0; i < ranges; i++ )); do
  echo "$(( 1 + i * rest / ranges )) $(( (i + 1) * rest / ranges ))" >> ranges.txt
done
# Remote jobs write under the same path, and their frames come back by rsync (parallel's
# --cleanup removes files only, not these directories: finish does).
transfer=()
[ -z "$remotes" ] || transfer=(--return 'ranges/{1}-{2}')
if [ "$ranges" -gt 0 ]; then
  # --halt: once a range fails the others are stopped, as nothing will be joined.
  parallel -S "$logins" --jobs 1 --colsep ' ' --workdir "$work" "${transfer[@]}" \
    --halt now,fail=1 --line-buffer --tag -q \
    "${render[@]}" --capture 'ranges/{1}-{2}' --frames '{1}:{2}' :::: ranges.txt ||
    fail "a range failed (its lines above); nothing joined"
fi

# One directory of frames 0 to total - 1 and the soundtrack, for ffmpeg's picture sequence.
mkdir frames
for range in ranges/*; do
  find "$range" -maxdepth 1 -name '*.png' -exec mv -t frames {} +
done
mv ranges/0-0/music.wav frames/music.wav
count=$(find frames -maxdepth 1 -name '*.png' | wc -l)
last=$(printf 'frames/%06d.png' $(( total - 1 )))
[ "$count" = "$total" ] && [ -f "$last" ] || fail "$count frames gathered of $total"

# The settings of a one-process capture to .mp4 (runtime/VideoCapture.cpp's encoder line).
part="$(dirname "$out")/.$(basename "$out").part-$$"
ffmpeg -hide_banner -loglevel error -nostats -y -framerate "$fps" -i frames/%06d.png \
  -i frames/music.wav -map 0:v:0 -map 1:a:0 -c:v libx264 -preset "$preset" -crf 18 \
  -pix_fmt yuv420p -c:a aac -b:a 192k -shortest -movflags +faststart -f mp4 "$part" ||
  { rm -f "$part"; fail "ffmpeg could not join the frames"; }
mv "$part" "$out"
echo "farm-capture: $out ($total frames)" >&2
