#!/usr/bin/env bash
# Prints a release's name from its data set's title: "Kivera6 Invitro" (or no title.txt)
# gives kivera6-invitro-VERSION-PLATFORM, "Nordlicht 3 Invitro" nordlicht-3-invitro-....
#   scripts/release-name.sh DATA_DIR VERSION PLATFORM
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: scripts/release-name.sh DATA_DIR VERSION PLATFORM" >&2; exit 2; }
title="Kivera6 Invitro"
if [ -f "$1/title.txt" ]; then
  title="$(head -c 200 "$1/title.txt" | head -n 1 | LC_ALL=C sed 's/^\xEF\xBB\xBF//')"
fi
# Letters and digits of ASCII only: the name travels through archives, URLs and FAT.
slug="$(printf '%s' "$title" | LC_ALL=C tr '[:upper:]' '[:lower:]' |
  LC_ALL=C sed 's/[^a-z0-9]\{1,\}/-/g; s/^-//; s/-$//')"
echo "${slug:-kivera6-invitro}-$2-$3"
