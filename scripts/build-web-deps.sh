#!/usr/bin/env bash
# Compiles the third-party libraries to WebAssembly (Debian's emscripten, static only) from
# Debian's own source packages, as build-windows-deps.sh does for Windows: no Emscripten
# ports, nothing downloaded but Debian's sources.
#
#   scripts/build-web-deps.sh [OUTDIR]      OUTDIR defaults to build-web/deps
#
# OUTDIR/prefix       include/, lib/*.a, lib/pkgconfig/*.pc, share/licenses/<name>/
# OUTDIR/sources, OUTDIR/src, OUTDIR/build/<name>, OUTDIR/logs/<name>.log, OUTDIR/stamps/<name>
# JOBS=N              parallel jobs (default: nproc)
#
# Needs root or sudo the first time (packages, the deb-src list: see debian-sources.sh).
set -euo pipefail

me=build-web-deps
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
outdir=$(realpath -m "${1:-$repo/build-web/deps}")
prefix=$outdir/prefix
jobs=${JOBS:-$(nproc)}
src_list=/etc/apt/sources.list.d/kivera6-invitro-deb-src.sources
# emcc's optimiser needs Debian's node modules (acorn) wherever node comes from.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

libs=(zlib libpng libjpeg-turbo freetype mpg123 SDL2 SDL2_mixer)
declare -A srcpkg=(
  [zlib]=zlib [libpng]=libpng1.6 [libjpeg-turbo]=libjpeg-turbo [freetype]=freetype
  [mpg123]=mpg123 [SDL2]=libsdl2 [SDL2_mixer]=libsdl2-mixer
)
declare -A deps=([libpng]=zlib [freetype]=zlib [SDL2_mixer]=SDL2)

say() { echo "$me: $*"; }
die() { echo "$me: error: $*" >&2; exit 1; }

[ $# -le 1 ] || die "usage: scripts/build-web-deps.sh [OUTDIR]"
case "${1:-}" in -h|--help) sed -n '2,12p' "$0"; exit 0 ;; esac
mkdir -p "$outdir"/{sources,src,build,logs,stamps} "$prefix"/{include,lib/pkgconfig,share/licenses}

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

packages=(emscripten binaryen nodejs dpkg-dev xz-utils bzip2 cmake make pkg-config)
# ---------------------------------------------------------------- deb-src list, packages
. "$repo/scripts/debian-sources.sh"

toolchain_id=$(emcc --version 2>/dev/null | head -n1)
cmake_lib() {  # name, source dir, then extra cmake options
  local name=$1 src=$2 b=$outdir/build/$1; shift 2
  rm -rf "$b"
  run emcmake cmake -S "$src" -B "$b" -G "Unix Makefiles" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "$@"
  run cmake --build "$b" -j "$jobs" -- VERBOSE=1
  run cmake --install "$b"
}

configure_lib() {  # name, then configure options; an autotools build out of the source tree
  local name=$1 b=$outdir/build/$1; shift
  rm -rf "$b"; mkdir -p "$b"
  (cd "$b" && run emconfigure "$srcdir/configure" --prefix="$prefix" "$@")
}

build_zlib() {
  fetch zlib
  # zlib's configure builds in its own tree only.
  local b=$outdir/build/zlib
  rm -rf "$b"; cp -a "$srcdir" "$b"
  (cd "$b" && run emconfigure ./configure --static --prefix="$prefix")
  run emmake make -C "$b" -j "$jobs" libz.a
  run emmake make -C "$b" install
  licences zlib LICENSE
}

build_libpng() {
  fetch libpng
  cmake_lib libpng "$srcdir" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -Dld-version-script=OFF -DZLIB_ROOT="$prefix"
  licences libpng LICENSE
}

build_libjpeg-turbo() {
  fetch libjpeg-turbo
  # Its size checks run a test program, which Emscripten's toolchain answers wrongly (9):
  # wasm32's sizes, given.
  cmake_lib libjpeg-turbo "$srcdir" -DWITH_SIMD=OFF -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_JAVA=OFF -DWITH_TURBOJPEG=OFF -DHAVE_SIZE_T=TRUE -DSIZE_T=4 \
    -DHAVE_UNSIGNED_LONG=TRUE -DUNSIGNED_LONG=4
  licences libjpeg-turbo LICENSE.md README.ijg
}

build_freetype() {
  fetch freetype
  cmake_lib freetype "$srcdir" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON -DZLIB_ROOT="$prefix"
  licences freetype LICENSE.TXT docs/FTL.TXT docs/GPLv2.TXT
}

build_mpg123() {
  fetch mpg123
  # Plain C decoder (no assembler); only libmpg123, as for Windows.
  configure_lib mpg123 --host=wasm32-unknown-linux CFLAGS=-O2 --enable-static \
    --disable-shared --enable-modules=no --with-audio=dummy --with-default-audio=dummy \
    --enable-network=no --with-cpu=generic_fpu --with-optimization=0 --disable-largefile
  local b=$outdir/build/mpg123
  run emmake make -C "$b" -j "$jobs" V=1 src/libmpg123/libmpg123.la libmpg123.pc
  run emmake make -C "$b" install-libLTLIBRARIES install-includeHEADERS install-nodist_includeHEADERS \
    install-pkgconfigDATA lib_LTLIBRARIES=src/libmpg123/libmpg123.la \
    nodist_include_HEADERS=src/libmpg123/mpg123.h pkgconfig_DATA=libmpg123.pc
  rm -f "$prefix/lib/libmpg123.la"
  licences mpg123 COPYING AUTHORS
}

build_SDL2() {
  fetch SDL2
  cmake_lib SDL2 "$srcdir" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
  licences SDL2 LICENSE.txt
}

build_SDL2_mixer() {
  fetch SDL2_mixer
  # WAV and MP3 with its own dr_mp3; the demo's music goes through libmpg123 itself.
  cmake_lib SDL2_mixer "$srcdir" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
    -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_WAVE=ON \
    -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=ON -DSDL2MIXER_MP3_MPG123=OFF \
    -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF \
    -DSDL2MIXER_VORBIS=OFF -DSDL2_DIR="$prefix/lib/cmake/SDL2"
  write_mixer_pc
  licences SDL2_mixer LICENSE.txt
}

build_libraries
