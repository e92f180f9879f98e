#!/usr/bin/env bash
# Prints a release's name from its data set's title: "Kivera6 Invitro" (or no title.txt)
# gives kivera6-invitro-VERSION-PLATFORM, "Nordlicht 3 Invitro" nordlicht-3-invitro-....
#   scripts/release-name.sh DATA_DIR VERSION PLATFORM
#   scripts/release-name.sh --title DATA_DIR     the title itself, for the web page
set -euo pipefail
usage() { echo "usage: scripts/release-name.sh DATA_DIR VERSION PLATFORM | --title DATA_DIR" >&2; exit 2; }
title_of() {  # the file's first line without an editor's byte-order mark or CR
  if [ -f "$1/title.txt" ]; then
    head -c 200 "$1/title.txt" | head -n 1 | LC_ALL=C sed 's/^\xEF\xBB\xBF//; s/\r$//'
  else
    echo "Kivera6 Invitro"
  fi
}
if [ "${1:-}" = "--title" ]; then
  [ $# -eq 2 ] || usage
  title_of "$2"
  exit 0
fi
[ $# -eq 3 ] || usage
title="$(title_of "$1")"
# Letters and digits of ASCII only: the name travels through archives, URLs and FAT.
slug="$(printf '%s' "$title" | LC_ALL=C tr '[:upper:]' '[:lower:]' |
  LC_ALL=C sed 's/[^a-z0-9]\{1,\}/-/g; s/^-//; s/-$//')"
echo "${slug:-kivera6-invitro}-$2-$3"
