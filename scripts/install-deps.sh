#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the demo, the tests and bench/run.sh need,
# the benchmarks' peers (stb_image, lib3ds, assimp) included.
# Does nothing when everything is already there; needs root (or sudo) otherwise.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libsdl2-dev libsdl2-mixer-dev
  libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  libjpeg62-turbo-dev libpng-dev libfreetype-dev libfontconfig-dev
  libmp3lame-dev lame
  fonts-liberation fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils
  clang-14 libclang-rt-14-dev
  llvm-14  # llvm-symbolizer: without it AddressSanitizer warns on stderr, which bad-input rows check
  libstb-dev lib3ds-dev libassimp-dev
  python3
  tesseract-ocr tesseract-ocr-eng  # the OCR legibility tests read the generated text back
  ffmpeg
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q || true
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
