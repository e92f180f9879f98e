#!/bin/sh
# Inside a fresh Debian 12 root: installs the .deb beside this script with apt-get (which must
# pull in every runtime dependency), then runs the installed program from / offscreen and
# writes /tmp/installed-screenshot.png (the credits at 20 s).
set -eu
export DEBIAN_FRONTEND=noninteractive
apt-get update -q >/dev/null
apt-get install -y -q --no-install-recommends "$PWD"/kivera6-invitro_*.deb >/tmp/apt.log ||
  { cat /tmp/apt.log; exit 1; }
dpkg-query -W -f='installed ${Package} ${Version}, Installed-Size ${Installed-Size} KiB\nDepends: ${Depends}\n' kivera6-invitro
for f in /usr/bin/kivera6-invitro /usr/share/kivera6-invitro/data/music.snc \
         /usr/share/applications/kivera6-invitro.desktop \
         /usr/share/icons/hicolor/256x256/apps/kivera6-invitro.png \
         /usr/share/doc/kivera6-invitro/THIRD-PARTY-NOTICES.md \
         /usr/share/doc/kivera6-invitro/kivera6.nfo /usr/share/doc/kivera6-invitro/file_id.diz; do
  [ -s "$f" ] || { echo "check-deb: $f missing" >&2; exit 1; }
done
cd /
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy kivera6-invitro --seed 1 --screenshot 20 /tmp/installed-screenshot.png
[ -s /tmp/installed-screenshot.png ] || { echo "check-deb: no screenshot" >&2; exit 1; }
echo "check-deb: the installed program ran from / and wrote its screenshot"
