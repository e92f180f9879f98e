#!/usr/bin/env bash
# Makes the Windows x64 release on Debian 12, as root or through sudo:
#   build-windows/packages/kivera6-invitro-VERSION-windows-x64.zip and its .sha256
# holding kivera6-invitro.exe and kivera-tool.exe (statically linked: nothing to install, no
# DLL that another program's copy could replace), data\ (made by the Linux build's generator:
# the same bytes), fonts\ (the font the Linux build draws its text with), README.txt,
# kivera6.nfo and file_id.diz, LICENSE.txt and THIRD-PARTY-NOTICES.txt with licences\ of
# every library linked in.
# The libraries are Debian's own sources, cross-compiled by scripts/build-windows-deps.sh.
#
#   scripts/release-windows.sh           the zip
#   scripts/release-windows.sh --tests   also cross-compiles kivera-tests.exe, for
#                                        scripts/test-windows.sh
#   scripts/release-windows.sh --data DIR   another party's data set in place of data/; the
#                                        zip takes its title's name (scripts/release-name.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"
with_tests=OFF
data="$repo/data"
while [ $# -gt 0 ]; do
  case "$1" in
    --tests) with_tests=ON ;;
    --data) [ $# -ge 2 ] && [ -d "$2" ] || { echo "release-windows: --data needs a data directory" >&2; exit 2; }
            data="$(realpath "$2")"; shift ;;
    *) echo "usage: scripts/release-windows.sh [--tests] [--data DIR]" >&2; exit 2 ;;
  esac
  shift
done

SECONDS=0
say() { echo "release-windows: $* (${SECONDS} s)" >&2; }

# The Linux build makes the data; the cross build needs the libraries.
./scripts/install-deps.sh --play --windows
./scripts/build-windows-deps.sh "$repo/build-windows/deps"
prefix="$repo/build-windows/deps/prefix"
say "libraries ready"

# The Linux build of ./run.sh makes the data, and scripts/test-windows.sh compares with its
# frames; configured as run.sh does, so neither build undoes the other.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target kivera-data kivera6-invitro kivera-tool
say "data generated"

# The same build type as Linux's, so the two compilers make the same frames where they can.
cmake -S . -B build-windows/build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/windows-x64.cmake" -DKIVERA_WINDOWS_PREFIX="$prefix" \
  -DKIVERA_GENERATE_DATA=OFF -DKIVERA_BENCH=OFF -DCMAKE_CROSSCOMPILING_EMULATOR=wine >/dev/null
targets=(kivera6-invitro kivera-tool)
[ "$with_tests" = ON ] && targets+=(kivera-tests)
cmake --build build-windows/build -j"$(nproc)" --target "${targets[@]}"
say "cross-compiled ${targets[*]}"

version="$(sed -n 's/^set(KIVERA_VERSION \([^)]*\))/\1/p' cmake/Packaging.cmake)"
name="$(scripts/release-name.sh "$data" "$version" windows-x64)"
stage="build-windows/stage/$name"
rm -rf build-windows/stage build-windows/packages
mkdir -p "$stage/fonts" "$stage/licences" build-windows/packages
for program in kivera6-invitro kivera-tool; do
  x86_64-w64-mingw32-strip -o "$stage/$program.exe" "build-windows/build/$program.exe"
done
cp -r "$data" "$stage/data"
rm -f "$stage/data/.generated" "$stage"/data/*.part*
# The file fontconfig gives the Linux build for the demo's "Times new roman".
for style in Regular Bold; do
  cp "/usr/share/fonts/truetype/liberation/LiberationSerif-$style.ttf" "$stage/fonts/"
done
# Windows users read text files with CRLF line ends.
crlf() { sed 's/$/\r/' "$1" > "$2"; }
crlf packaging/windows/README.txt "$stage/README.txt"
crlf packaging/kivera6.nfo "$stage/kivera6.nfo"
crlf packaging/file_id.diz "$stage/file_id.diz"
crlf LICENSE "$stage/LICENSE.txt"
crlf packaging/windows/THIRD-PARTY-NOTICES.txt "$stage/THIRD-PARTY-NOTICES.txt"
for library in SDL2 SDL2_mixer mpg123 freetype libjpeg-turbo libpng zlib; do  # what is linked in
  cp -r "$prefix/share/licenses/$library" "$stage/licences/"
done
mkdir -p "$stage/licences/fonts-liberation"
cp /usr/share/doc/fonts-liberation/copyright "$stage/licences/fonts-liberation/copyright"
for library in gcc mingw-w64; do  # the C++ and C runtimes linked into the programs
  source="/usr/share/doc/$( [ "$library" = gcc ] && echo gcc-mingw-w64-x86-64-posix-runtime || echo mingw-w64-common)/copyright"
  if [ -f "$source" ]; then mkdir -p "$stage/licences/$library" && cp "$source" "$stage/licences/$library/copyright"; fi
done
find "$stage/licences" -type f -exec sh -c 'sed -i "s/\r\?$/\r/" "$1"' _ {} \;

zip_path="build-windows/packages/$name.zip"
(cd build-windows/stage && TZ=UTC zip -q -r -X "../packages/$name.zip" "$name")
(cd build-windows/packages && sha256sum "$name.zip" > "$name.zip.sha256")
say "made $zip_path ($(du -h "$zip_path" | cut -f1))"
ls -l build-windows/packages/
