#!/bin/sh
# Inside a fresh Debian 12 root: installs only what every desktop has (Mesa's GL and EGL,
# X11, Wayland, ALSA, PulseAudio, fonts), checks that none of the libraries the .tar.gz
# beside this script carries is installed, unpacks it in /opt and runs it from / through its
# start script, with no display: /tmp/tarball-screenshot.png (the invitation card at 17 s).
set -eu
export DEBIAN_FRONTEND=noninteractive
fail() { echo "check-tarball: $*" >&2; exit 1; }
apt-get update -q >/dev/null
apt-get install -y -q --no-install-recommends \
  libgl1 libglx-mesa0 libgl1-mesa-dri libegl1 libegl-mesa0 libopengl0 libgbm1 \
  libx11-6 libx11-xcb1 libxcb1 libxext6 libxcursor1 libxi6 libxfixes3 libxrandr2 libxrender1 \
  libxss1 libxkbcommon0 \
  libwayland-client0 libwayland-cursor0 libwayland-egl1 libwayland-server0 libdecor-0-0 \
  libasound2 libpulse0 \
  fontconfig-config fonts-dejavu-core >/tmp/apt.log || { cat /tmp/apt.log; fail "apt-get install"; }
for package in libsdl2-2.0-0 libsdl2-mixer-2.0-0 libfreetype6 libfontconfig1 libjpeg62-turbo \
               libpng16-16 libglu1-mesa; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    fail "$package is installed here, so this root cannot show that the tarball needs none"
  fi
done

mkdir /opt/unpacked
tar -C /opt/unpacked -xzf "$PWD"/kivera6-invitro-*-linux-*.tar.gz
[ "$(ls -A /opt/unpacked | wc -l)" -eq 1 ] || fail "the archive does not unpack into one folder"
top="$(echo /opt/unpacked/*)"
for f in kivera6-invitro kivera6.nfo file_id.diz README.md bin/kivera6-invitro bin/kivera-tool \
         lib/libSDL2-2.0.so.0 share/kivera6-invitro/data/music.snc; do
  [ -e "$top/$f" ] || fail "$f missing at the folder's top"
done
# Each library found, and each one the folder carries found there, not elsewhere.
ldd "$top/bin/kivera6-invitro" "$top/bin/kivera-tool" > /tmp/ldd.txt
if grep -q "not found" /tmp/ldd.txt; then grep "not found" /tmp/ldd.txt >&2; fail "libraries not found"; fi
awk '$2 == "=>" { print $1, $3 }' /tmp/ldd.txt | sort -u > /tmp/found.txt
while read -r name path; do
  [ -e "$top/lib/$name" ] || continue
  case "$path" in
    "$top"/*) ;;
    *) fail "$name comes from $path, not from the folder" ;;
  esac
done < /tmp/found.txt
echo "check-tarball: $(ls "$top/lib" | wc -l) libraries in lib/, every one found there"

cd /
env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR "$top/kivera6-invitro" --seed 1 \
  --screenshot 17 /tmp/tarball-screenshot.png 2>/tmp/screenshot.err ||
  { cat /tmp/screenshot.err >&2; fail "the screenshot run failed"; }
if [ -s /tmp/screenshot.err ]; then
  cat /tmp/screenshot.err >&2
  fail "the screenshot run printed on stderr"
fi
[ -s /tmp/tarball-screenshot.png ] || fail "no screenshot"
echo "check-tarball: unpacked in /opt, run from /, wrote its screenshot"
