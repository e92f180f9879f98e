#!/usr/bin/env bash
# Makes the release, each with a .sha256, in build-release/packages/:
#   kivera6-invitro_VERSION_ARCH.deb   installs under /usr and names its runtime dependencies
#                                      (CPack); the nfo and file_id.diz among its docs
#   kivera6-invitro-VERSION-linux-ARCH.tar.gz   for the demo archives, runs where it is
#                                      unpacked with nothing installed: one folder with the
#                                      start script kivera6-invitro, kivera6.nfo,
#                                      file_id.diz and README.md at its top, bin/, lib/ and
#                                      share/ below
# Built as the tests build it (RelWithDebInfo), stripped.
#
# The tarball's lib/ holds every library the programs load that a desktop may lack: all
# but the C library and C++ runtime, GL, X11, Wayland and the sound system (ALSA,
# PulseAudio), and what those pull in themselves. The C++ runtime stays the system's
# because Mesa's drivers load it too, and an older copy here would break a newer system's
# driver. The programs look in ../lib and the libraries beside themselves ($ORIGIN run
# paths), so neither the start script nor the user sets LD_LIBRARY_PATH.
# scripts/test-tarball.sh runs the tarball in a fresh Debian 12 root.
#
#   scripts/release.sh [--data DIR]   DIR: another party's data set (kivera-datagen's output)
#                                     in place of data/; the tarball and the desktop entry
#                                     take its title's name (scripts/release-name.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"
data="$repo/data"
case "${1:-}" in
  --data) [ $# -eq 2 ] && [ -d "$2" ] || { echo "release: --data needs a data directory" >&2; exit 2; }
          data="$(realpath "$2")" ;;
  "") ;;
  *) echo "usage: scripts/release.sh [--data DIR]" >&2; exit 2 ;;
esac
./scripts/install-deps.sh --release
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVERA_BENCH=OFF -DKIVERA_DATA_SOURCE="$data" \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build build-release -j"$(nproc)" --target kivera6-invitro kivera-tool kivera-data
rm -rf build-release/packages build-release/stage
(cd build-release && cpack -B "$PWD/packages" >/dev/null)
rm -rf build-release/packages/_CPack_Packages

version="$(sed -n 's/^set(KIVERA_VERSION \([^)]*\))/\1/p' cmake/Packaging.cmake)"
name="$(scripts/release-name.sh "$data" "$version" "linux-$(uname -m)")"
stage="$repo/build-release/stage/$name"
cmake --install build-release --prefix "$stage" --strip >/dev/null
install -m 755 packaging/linux/kivera6-invitro "$stage/kivera6-invitro"
cp packaging/kivera6.nfo packaging/file_id.diz README.md "$stage/"

# "NAME => PATH" lines of ldd: each library a file loads, directly or through another.
loaded() { ldd "$@" 2>/dev/null | awk '$2 == "=>" && $3 ~ /^\// { print $1, $3 }' | sort -u; }
# The libraries a desktop has: these, from the directory the programs' C library comes
# from, and everything they load in turn; Mesa's software driver stands for the GL
# driver's own needs.
base_libraries=(
  libc.so.6 libm.so.6 libdl.so.2 librt.so.1 libpthread.so.0 libstdc++.so.6 libgcc_s.so.1
  libGL.so.1 libGLX.so.0 libOpenGL.so.0 libGLdispatch.so.0 libEGL.so.1 libgbm.so.1 libdrm.so.2
  libX11.so.6 libX11-xcb.so.1 libxcb.so.1 libXext.so.6 libXcursor.so.1 libXi.so.6 libXfixes.so.3
  libXrandr.so.2 libXrender.so.1 libXss.so.1 libxkbcommon.so.0
  libwayland-client.so.0 libwayland-cursor.so.0 libwayland-egl.so.1 libwayland-server.so.0
  libdecor-0.so.0
  libasound.so.2 libpulse.so.0 libpulse-simple.so.0
)
libdir="$(dirname "$(loaded "$stage/bin/kivera6-invitro" | awk '$1 == "libc.so.6" { print $2 }')")"
base_files=()
for soname in "${base_libraries[@]}"; do
  [ -e "$libdir/$soname" ] && base_files+=("$libdir/$soname")
done
[ -e "$libdir/dri/swrast_dri.so" ] && base_files+=("$libdir/dri/swrast_dri.so")
declare -A base=()
for file in "${base_files[@]}"; do base["$(basename "$file")"]=1; done
while read -r soname _; do base["$soname"]=1; done < <(loaded "${base_files[@]}")

licences="$stage/share/doc/kivera6-invitro/licences"
mkdir -p "$stage/lib" "$licences"
# Where each library's source is: the (L)GPL ones ask for clear directions beside them.
{
  echo "The libraries in lib/ are Debian 12's builds, unchanged but for their run path."
  echo "Each one's source is Debian's source package of that version:"
  echo "  apt-get source SOURCE=VERSION, or https://snapshot.debian.org/package/SOURCE/VERSION/"
  echo
  printf '%-28s %-34s %s\n' LIBRARY SOURCE VERSION
} > "$licences/SOURCES.txt"
bundled=()
while read -r soname path; do
  [ -n "${base[$soname]:-}" ] && continue
  cp -L "$path" "$stage/lib/$soname"
  chmod 644 "$stage/lib/$soname"
  bundled+=("$soname")
  # Each library's Debian copyright file, under its package's name.
  package="$(dpkg -S "$path" 2>/dev/null || dpkg -S "/usr$path" 2>/dev/null || dpkg -S "$(realpath "$path")" 2>/dev/null || true)"
  package="${package%%:*}"
  if [ -n "$package" ] && [ -f "/usr/share/doc/$package/copyright" ]; then
    mkdir -p "$licences/$package"
    cp "/usr/share/doc/$package/copyright" "$licences/$package/"
    dpkg-query -W -f='${source:Package} ${source:Version}\n' "$package" |
      awk -v library="$soname" '{ printf "%-28s %-34s %s\n", library, $1, $2 }' >> "$licences/SOURCES.txt"
  else
    echo "release: no copyright file found for $soname ($path)" >&2
    exit 1
  fi
done < <(loaded "$stage/bin/kivera6-invitro" "$stage/bin/kivera-tool")
for program in "$stage"/bin/*; do patchelf --set-rpath '$ORIGIN/../lib' "$program"; done
for library in "$stage"/lib/*; do patchelf --set-rpath '$ORIGIN' "$library"; done
echo "release: lib/ holds ${bundled[*]}" >&2

# The same bytes from the same tree: names sorted, no owners, one time stamp.
stamp="$(git log -1 --format=%ct 2>/dev/null || date +%s)"
(cd build-release/stage &&
  tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$stamp" -cf - "$name" |
  gzip -9n > "$repo/build-release/packages/$name.tar.gz")
(cd build-release/packages && sha256sum "$name.tar.gz" > "$name.tar.gz.sha256")
ls -l build-release/packages/
