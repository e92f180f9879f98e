#!/usr/bin/env bash
# Cross-compiles the third-party libraries for Windows x64 (mingw-w64, static only) from
# Debian's own source packages, so the Windows build uses the code the Linux build uses.
#
#   scripts/build-windows-deps.sh [OUTDIR]      OUTDIR defaults to build-windows/deps
#
# OUTDIR/prefix       include/, lib/*.a, lib/pkgconfig/*.pc, lib/cmake/, share/licenses/<name>/
#                     (pass it to cmake/windows-x64.cmake as KIVERA_WINDOWS_PREFIX)
# OUTDIR/sources      the downloaded .dsc and tarballs; OUTDIR/src the unpacked, patched trees
# OUTDIR/build/<name> build trees; OUTDIR/logs/<name>.log; OUTDIR/stamps/<name>
# JOBS=N              parallel jobs (default: nproc)
#
# Needs root or sudo the first time: it installs missing packages and adds
# /etc/apt/sources.list.d/kivera6-invitro-deb-src.sources (deb-src for the host's Debian lists).
set -euo pipefail

me=build-windows-deps
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
outdir=$(realpath -m "${1:-$repo/build-windows/deps}")
prefix=$outdir/prefix
jobs=${JOBS:-$(nproc)}
triplet=x86_64-w64-mingw32
mingw_root=/usr/$triplet
toolchain=$repo/cmake/windows-x64.cmake
src_list=/etc/apt/sources.list.d/kivera6-invitro-deb-src.sources

# Debian source package of each library, in build order.
libs=(zlib libpng libjpeg-turbo freetype mpg123 SDL2 SDL2_mixer googletest lame)
declare -A srcpkg=(
  [libpng]=libpng1.6 [libjpeg-turbo]=libjpeg-turbo [freetype]=freetype [mpg123]=mpg123
  [SDL2]=libsdl2 [SDL2_mixer]=libsdl2-mixer [googletest]=googletest [lame]=lame
)
# A library is rebuilt when one it links against was.
declare -A deps=([libpng]=zlib [freetype]=zlib [SDL2_mixer]="SDL2 mpg123")

say() { echo "$me: $*"; }
die() { echo "$me: error: $*" >&2; exit 1; }

[ $# -le 1 ] || die "usage: scripts/build-windows-deps.sh [OUTDIR]"
case "${1:-}" in -h|--help) sed -n '2,14p' "$0"; exit 0 ;; esac
mkdir -p "$outdir"/{sources,src,build,logs,stamps} "$prefix"/{include,lib/pkgconfig,share/licenses}

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

# ---------------------------------------------------------------- host packages
packages=(
  mingw-w64 gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
  dpkg-dev xz-utils bzip2 cmake make pkg-config
  nasm  # libjpeg-turbo's SIMD code, as in Debian's own build
)
# ---------------------------------------------------------------- deb-src list, packages
. "$repo/scripts/debian-sources.sh"

# ---------------------------------------------------------------- what is there to do

toolchain_id=$(sha256sum <"$toolchain")
want_dsc[zlib]="libz-mingw-w64-dev_$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev 2>/dev/null || echo none)"

# ---------------------------------------------------------------- helpers
cmake_lib() {  # name, source dir, then extra cmake options
  local name=$1 src=$2 b=$outdir/build/$1; shift 2
  rm -rf "$b"
  run cmake -S "$src" -B "$b" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKIVERA_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "$@"
  run cmake --build "$b" -j "$jobs" -- VERBOSE=1
  run cmake --install "$b"
  # A relative CMAKE_INSTALL_LIBDIR on the command line once sent libjpeg-turbo's files to
  # the current folder: refuse any install outside the prefix.
  if awk -v p="$prefix/" '/^-- (Installing|Up-to-date): / && index($3, p) != 1 { bad = 1 } END { exit !bad }' "$log"; then
    die "$name installed files outside $prefix (see $log)"
  fi
}

# ---------------------------------------------------------------- the libraries
build_zlib() {
  # Debian ships it built for mingw: nothing to compile.
  srcdir=/nonexistent
  [ -f "$mingw_root/lib/libz.a" ] || die "no $mingw_root/lib/libz.a (libz-mingw-w64-dev)"
  licences zlib /usr/share/doc/libz-mingw-w64-dev/copyright
  got_dsc=${want_dsc[zlib]}
}

build_libpng() {
  fetch libpng
  cmake_lib libpng "$srcdir" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -Dld-version-script=OFF
  licences libpng LICENSE
}

build_libjpeg-turbo() {
  local simd=(-DWITH_SIMD=OFF)
  if echo 'ret' >"$outdir/build/nasm-probe.asm" &&
     nasm -f win64 -o "$outdir/build/nasm-probe.obj" "$outdir/build/nasm-probe.asm" 2>/dev/null; then
    simd=(-DWITH_SIMD=ON -DREQUIRE_SIMD=ON -DCMAKE_ASM_NASM_COMPILER="$(command -v nasm)")
  fi
  fetch libjpeg-turbo
  cmake_lib libjpeg-turbo "$srcdir" "${simd[@]}" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_JAVA=OFF -DWITH_TURBOJPEG=ON
  licences libjpeg-turbo LICENSE.md README.ijg
}

build_freetype() {
  fetch freetype
  # PNG (colour bitmap glyphs), Brotli (WOFF2) and HarfBuzz are off: our fonts are plain TTF.
  cmake_lib freetype "$srcdir" \
    -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
  licences freetype LICENSE.TXT docs/FTL.TXT docs/GPLv2.TXT
}

build_mpg123() {
  fetch mpg123
  local b=$outdir/build/mpg123
  rm -rf "$b"; mkdir -p "$b"
  # --with-optimization=0: its default level adds -ffast-math; our CFLAGS pick -O2 instead.
  # Only libmpg123 is built and installed: no programs, no libout123 and its output modules.
  (cd "$b" && run "$srcdir/configure" --host=$triplet --prefix="$prefix" \
    CC=$triplet-gcc-posix CFLAGS=-O2 \
    --enable-static --disable-shared --enable-modules=no --with-audio=dummy \
    --with-default-audio=dummy --enable-network=no --with-cpu=x86-64 --with-optimization=0)
  run make -C "$b" -j "$jobs" V=1 src/libmpg123/libmpg123.la libmpg123.pc
  run make -C "$b" install-libLTLIBRARIES install-includeHEADERS install-nodist_includeHEADERS \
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
  # Only WAV and MP3 (through the static libmpg123 built above): what the demo plays.
  cmake_lib SDL2_mixer "$srcdir" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
    -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_WAVE=ON \
    -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=OFF -DSDL2MIXER_MP3_MPG123=ON \
    -DSDL2MIXER_MP3_MPG123_SHARED=OFF -DMPG123_LINK_LIBRARIES=shlwapi \
    -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF \
    -DSDL2MIXER_VORBIS=OFF
  write_mixer_pc libmpg123
  licences SDL2_mixer LICENSE.txt
}

build_googletest() {
  fetch googletest
  cmake_lib googletest "$srcdir" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_build_tests=OFF
  licences googletest LICENSE
}

# Only for the tests: they make their MP3 fixtures with the generator's encoder.
build_lame() {
  fetch lame
  local b=$outdir/build/lame
  rm -rf "$b"; mkdir -p "$b"
  (cd "$b" && run "$srcdir/configure" --host=$triplet --prefix="$prefix" \
    CC=$triplet-gcc-posix CFLAGS=-O2 --enable-static --disable-shared \
    --disable-frontend --disable-gtktest --disable-decoder --enable-nasm=no)
  run make -C "$b/libmp3lame" -j "$jobs"
  run make -C "$b/libmp3lame" install-libLTLIBRARIES
  # The header where Debian puts it, as the generator includes it: lame/lame.h.
  mkdir -p "$prefix/include/lame" && cp "$srcdir/include/lame.h" "$prefix/include/lame/"
  rm -f "$prefix/lib/libmp3lame.la"
  # Debian's lame.pc, which the Linux build finds, is not part of upstream's install.
  cat >"$prefix/lib/pkgconfig/lame.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: lame
Description: MP3 encoding library
Version: 3.100
Libs: -L\${libdir} -lmp3lame
Cflags: -I\${includedir} -I\${includedir}/lame
PC
  licences lame COPYING LICENSE
}

# ---------------------------------------------------------------- main
build_libraries
