#!/usr/bin/env bash
# Makes the web release on Debian 12, as root or through sudo:
#   build-web/site/        index.html, kivera6-invitro.js and .wasm, data.js and data.data (the
#                          Linux build's generated data and the text font, preloaded into the
#                          page's file system), LICENSE.txt, THIRD-PARTY-NOTICES.txt, licences/
#   build-web/packages/kivera6-invitro-VERSION-web.zip and its .sha256: the same files
# Static files only: `python3 -m http.server -d build-web/site` serves it. The libraries are
# Debian's own sources compiled to WebAssembly by scripts/build-web-deps.sh; the drawing is
# the ES 2 path (KIVERA_GLES2) on WebGL 1.
#
#   scripts/release-web.sh [--data DIR]   DIR: another party's data set in place of data/;
#                                         the page and the zip take its title
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"
data="$repo/data"
case "${1:-}" in
  --data) [ $# -eq 2 ] && [ -d "$2" ] || { echo "release-web: --data needs a data directory" >&2; exit 2; }
          data="$(realpath "$2")" ;;
  "") ;;
  *) echo "usage: scripts/release-web.sh [--data DIR]" >&2; exit 2 ;;
esac

SECONDS=0
say() { echo "release-web: $* (${SECONDS} s)" >&2; }
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

./scripts/install-deps.sh --play --web
./scripts/build-web-deps.sh "$repo/build-web/deps"
prefix="$repo/build-web/deps/prefix"
say "libraries ready"

# The Linux build makes the data (and scripts/test-web.sh compares with its frames);
# configured as run.sh does, so neither build undoes the other.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target kivera-data kivera6-invitro kivera-tool
say "data generated"

# pkg-config and CMake look in the prefix only: nothing of the host's may be linked in.
PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH="" \
  emcmake cmake -S . -B build-web/build -DCMAKE_BUILD_TYPE=Release -DKIVERA_GLES2=ON \
  -DKIVERA_GENERATE_DATA=OFF -DKIVERA_BENCH=OFF -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_ROOT_PATH="$prefix" -DPKG_CONFIG_EXECUTABLE="$(command -v pkg-config)" >/dev/null
PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH="" \
  cmake --build build-web/build -j"$(nproc)" --target kivera6-invitro
say "compiled to WebAssembly"

version="$(sed -n 's/^set(KIVERA_VERSION \([^)]*\))/\1/p' cmake/Packaging.cmake)"
name="$(scripts/release-name.sh "$data" "$version" web)"
site=build-web/site
rm -rf "$site" build-web/stage build-web/packages
mkdir -p "$site/licences" build-web/stage/fonts build-web/packages
cp packaging/web/index.html "$site/"
# The page's title is the data set's, as the window's is on a desktop.
title="$(scripts/release-name.sh --title "$data" |
  sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g; s/"/\&quot;/g; s/[|\\&]/\\&/g')"
sed -i "s|Kivera6 Invitro|$title|g" "$site/index.html"
cp build-web/build/kivera6-invitro.js build-web/build/kivera6-invitro.wasm "$site/"
# The data as the desktop reads it, in /data; the font fontconfig gives the Linux build for
# the demo's "Times new roman", in /fonts.
cp -r "$data" build-web/stage/data
rm -f build-web/stage/data/.generated build-web/stage/data/*.part*
for style in Regular Bold; do
  cp "/usr/share/fonts/truetype/liberation/LiberationSerif-$style.ttf" build-web/stage/fonts/
done
(cd build-web/stage && python3 /usr/share/emscripten/tools/file_packager.py "$repo/$site/data.data" \
  --preload data@/data fonts@/fonts --js-output="$repo/$site/data.js" >/dev/null)
cp LICENSE "$site/LICENSE.txt"
cp THIRD-PARTY-NOTICES.md "$site/THIRD-PARTY-NOTICES.txt"
for library in SDL2 SDL2_mixer mpg123 freetype libjpeg-turbo libpng zlib; do
  cp -r "$prefix/share/licenses/$library" "$site/licences/"
done
mkdir -p "$site/licences/fonts-liberation" "$site/licences/emscripten"
cp /usr/share/doc/fonts-liberation/copyright "$site/licences/fonts-liberation/copyright"
cp /usr/share/doc/emscripten/copyright "$site/licences/emscripten/copyright"

rm -rf "build-web/stage/$name"
cp -r "$site" "build-web/stage/$name"
(cd build-web/stage && zip -q -r -X "../packages/$name.zip" "$name")
(cd build-web/packages && sha256sum "$name.zip" > "$name.zip.sha256")
say "site in $site, $(du -sk "$site" | cut -f1) KiB; build-web/packages/$name.zip"
