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
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# ---------------------------------------------------------------- deb-src list, packages
. "$repo/scripts/debian-sources.sh"

declare -A want_dsc
want_all=$(apt-get source --print-uris -q "${srcpkg[@]}" 2>/dev/null | awk '{ print $2 }' | grep '\.dsc$' || true)
for lib in "${!srcpkg[@]}"; do
  want_dsc[$lib]=$(grep -m1 "^${srcpkg[$lib]}_" <<<"$want_all" || true)
  [ -n "${want_dsc[$lib]}" ] || die "apt-get source knows no ${srcpkg[$lib]}"
done

emcc_version=$(emcc --version 2>/dev/null | head -n1)
declare -A key
key_of() {
  local lib=$1 d parts
  parts="${want_dsc[$lib]} $(declare -f "build_$lib" cmake_lib | sha256sum) $emcc_version"
  for d in ${deps[$lib]:-}; do parts+=" ${key[$d]}"; done
  key[$lib]=$(sha256sum <<<"$parts" | cut -c1-16)
}
stamp_ok() { [ -f "$outdir/stamps/$1" ] && [ "$(head -n1 "$outdir/stamps/$1")" = "${key[$1]}" ]; }

log=/dev/null
run() {
  if ! "$@" >>"$log" 2>&1; then
    echo "$me: error: failed: $*" >&2
    echo "$me: last lines of $log:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}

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

licences() {
  local name=$1 f d=$prefix/share/licenses/$1; shift
  rm -rf "$d"; mkdir -p "$d"
  for f in "$@"; do cp "$srcdir/$f" "$d/$(basename "$f")"; done
  cp "$srcdir/debian/copyright" "$d/debian-copyright" 2>/dev/null || true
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
  local v sdlv
  v=$(awk '/^set\((MAJOR|MINOR|MICRO)_VERSION / { sub(/\)/, "", $2); printf "%s%s", sep, $2; sep = "." }' "$srcdir/CMakeLists.txt")
  sdlv=$(awk '/^set\(SDL_REQUIRED_VERSION / { sub(/\)/, "", $2); print $2 }' "$srcdir/CMakeLists.txt")
  sed -e "s|@prefix@|$prefix|" -e 's|@exec_prefix@|${prefix}|' -e 's|@libdir@|${exec_prefix}/lib|' \
    -e 's|@includedir@|${prefix}/include|' -e "s|@VERSION@|$v|" -e "s|@SDL_VERSION@|$sdlv|" \
    -e 's|@PC_REQUIRES@||' -e 's|@PC_LIBS@||' \
    "$srcdir/SDL2_mixer.pc.in" >"$prefix/lib/pkgconfig/SDL2_mixer.pc"
  licences SDL2_mixer LICENSE.txt
}

todo=()
for lib in "${libs[@]}"; do
  key_of "$lib"
  stamp_ok "$lib" || todo+=("$lib")
done
if [ ${#todo[@]} -eq 0 ]; then
  say "everything already built in $prefix"
  exit 0
fi

say "building ${todo[*]} into $prefix ($jobs jobs, logs in $outdir/logs)"
cd "$outdir/build"
total_start=$SECONDS
n=0
for lib in "${todo[@]}"; do
  n=$((n + 1))
  log=$outdir/logs/$lib.log
  : >"$log"
  start=$SECONDS
  say "[$n/${#todo[@]}] $lib (${want_dsc[$lib]%.dsc})"
  rm -f "$outdir/stamps/$lib"
  "build_$lib"
  if grep -q -- '-ffast-math' "$log"; then die "$lib was compiled with -ffast-math (see $log)"; fi
  printf '%s\n%s\n' "${key[$lib]}" "${got_dsc%.dsc}" >"$outdir/stamps/$lib"
  say "  $lib done in $((SECONDS - start)) s"
done
say "all done in $((SECONDS - total_start)) s: $prefix"
