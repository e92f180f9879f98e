#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs; does nothing when they are all there,
# needs root (or sudo) otherwise.
#
#   scripts/install-deps.sh          everything: building, playing, the tests, the sanitizer
#                                    and fuzz pass, bench/run.sh with its peers (stb_image,
#                                    lib3ds, assimp), capture to MP4 (ffmpeg), a capture
#                                    on several machines (GNU parallel, rsync); ./test.sh
#   scripts/install-deps.sh --play   only what building and playing the demo and kivera-tool
#                                    need; ./run.sh
#   scripts/install-deps.sh --release  --play and what scripts/release.sh adds
#   scripts/install-deps.sh --windows  what packing the Windows release and running it
#                                    under Wine need (scripts/release-windows.sh and
#                                    scripts/test-windows.sh; the cross compiler and the
#                                    libraries' sources are scripts/build-windows-deps.sh's)
#   scripts/install-deps.sh --web      what building the web site and testing it in headless
#                                    Chromium need (scripts/release-web.sh, test-web.sh;
#                                    the libraries' sources are scripts/build-web-deps.sh's)
#   (lists combine: --play --windows)
set -euo pipefail

play=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-mixer-dev
  libmpg123-dev  # the capture's soundtrack, decoded a piece at a time
  libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  libjpeg62-turbo-dev libpng-dev libfreetype-dev libfontconfig-dev
  libdeflate-dev  # capture frames deflated fast (optional: zlib through libpng without it)
  libmp3lame-dev                      # the data generator encodes the music
  fonts-liberation fonts-dejavu-core  # and draws its texts with these
  file  # CPack's .deb finds the programs whose libraries become dependencies with it
)
release=(
  patchelf  # the .tar.gz's programs and libraries find lib/ beside them ($ORIGIN)
)
develop=(
  git lame
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils
  clang-14 libclang-rt-14-dev
  llvm-14  # llvm-symbolizer: without it AddressSanitizer warns on stderr, which bad-input rows check
  libstb-dev lib3ds-dev libassimp-dev
  python3 time  # bench/run.sh: its report, and the peak memory of a whole run
  tesseract-ocr tesseract-ocr-eng  # the OCR legibility tests read the generated text back
  ffmpeg
  parallel rsync  # scripts/farm-capture.sh: ranges on several machines, their frames copied back
  libgles-dev  # scripts/test-gles2.sh: the web's drawing path on Mesa's ES 2
)

windows=(zip unzip wine wine64 xvfb xauth)
web=(zip emscripten binaryen nodejs fonts-liberation chromium python3-websocket)

packages=()
[ $# -gt 0 ] || packages=("${play[@]}" "${release[@]}" "${develop[@]}")
for list in "$@"; do
  case "$list" in
    --play) packages+=("${play[@]}") ;;
    --release) packages+=("${play[@]}" "${release[@]}") ;;
    --windows) packages+=("${windows[@]}") ;;
    --web) packages+=("${web[@]}") ;;
    *) echo "usage: scripts/install-deps.sh [--play] [--release] [--windows] [--web]" >&2; exit 2 ;;
  esac
done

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
