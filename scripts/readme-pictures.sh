#!/usr/bin/env bash
# Makes the README's pictures: one moment of each sync part, drawn with --seed 1 at 800x600
# and scaled to 400x300 (256 colours), and resolution-crop.png, the same 200x150 crop of the
# Centrifuge at 24 s drawn at 800x600 with each pixel doubled and at 1600x1200, side by side.
#
#   scripts/readme-pictures.sh [BUILD_DIR [OUT_DIR]]   default: build and docs
#
# Needs ffmpeg (scripts/install-deps.sh) and no display. The test ReadmePictures runs it
# into a scratch directory and fails when a picture in docs/ no longer matches.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
out="${2:-docs}"
demo="$build/kivera6-invitro"
[ -x "$demo" ] || { echo "readme-pictures: no $demo; build first (./run.sh)" >&2; exit 2; }
command -v ffmpeg >/dev/null || { echo "readme-pictures: needs ffmpeg (scripts/install-deps.sh)" >&2; exit 2; }
mkdir -p "$out"
frames="$(mktemp -d)"
trap 'rm -rf "$frames"' EXIT

# Name and time: the moments the README's table shows, one from each part.
moments=(credits:8 credits-invitation:17 centrifuge:24 room:36 glowball:52 metafield:66 final:82
         final-ending:92)
shots=()
for moment in "${moments[@]}"; do shots+=(--screenshot "${moment#*:}" "$frames/${moment%%:*}.png"); done
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
"$demo" --seed 1 "${shots[@]}"
"$demo" --seed 1 --resolution 1600x1200 --screenshot 24 "$frames/centrifuge-1600.png"

for moment in "${moments[@]}"; do
  name="${moment%%:*}"
  ffmpeg -v error -y -i "$frames/$name.png" -filter_complex \
    "scale=400:300:flags=area,split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=dither=none" \
    -frames:v 1 "$out/$name.png"
done
# Left: x 130, y 250 (from the top) of the 800x600 picture; right: the same place at twice
# the pixels; a white rule of 4 pixels between them.
ffmpeg -v error -y -i "$frames/centrifuge.png" -i "$frames/centrifuge-1600.png" -filter_complex \
  "[0]crop=200:150:130:250,scale=400:300:flags=neighbor,pad=404:300:0:0:white[left];[1]crop=400:300:260:500[right];[left][right]hstack" \
  -frames:v 1 -pix_fmt rgb24 "$out/resolution-crop.png"
echo "readme-pictures: ${#moments[@]} moments and resolution-crop.png in $out/" >&2
