# Debian's source packages for the scripts that cross-compile the libraries
# (build-windows-deps.sh, build-web-deps.sh), sourced by them after they set:
#   me, outdir, src_list, sudo_cmd, missing (host packages to install), and for fetch:
#   srcpkg[lib] (source package), want_dsc[lib] (the .dsc apt-get source picks), log, run.
# Writes src_list (deb-src for the host's Debian lists), runs apt-get update when its indexes
# are missing and installs the missing packages; defines apt_source and fetch.

# ---------------------------------------------------------------- deb-src list
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$codename" ] || die "no VERSION_CODENAME in /etc/os-release"

# The host's enabled "deb" entries for this release (its -updates and -security too), as
# deb822 stanzas of type deb-src: same URIs, suites, components and keys.
host_deb_src_stanzas_as_found() {
  local f files=()
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$src_list" ] && files+=("$f")
  done
  if [ ${#files[@]} -gt 0 ]; then
    awk -v rel="$codename" '
      function keep_suites(s,   n, a, i, out) {
        n = split(s, a, /[ \t]+/); out = ""
        for (i = 1; i <= n; i++)
          if (a[i] == rel || a[i] == rel "-updates" || a[i] == rel "-security")
            out = out (out == "" ? "" : " ") a[i]
        return out
      }
      function flush(   s) {
        s = keep_suites(f["suites"])
        if (f["types"] ~ /(^|[ \t])deb([ \t]|$)/ && f["enabled"] != "no" && s != "" && f["uris"] != "") {
          printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n", f["uris"], s, f["components"]
          if (f["signed-by"] != "") printf "Signed-By:%s\n", f["signed-by"]
          print ""
        }
        delete f; cur = ""
      }
      FNR == 1 { flush() }  # a file may end its last stanza without a blank line
      /^#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ { if (cur == "signed-by") f[cur] = f[cur] "\n" $0; next }
      {
        cur = tolower(substr($0, 1, index($0, ":") - 1)); v = substr($0, index($0, ":") + 1)
        if (cur == "signed-by") { f[cur] = v; next }
        sub(/^[ \t]+/, "", v); sub(/[ \t]+$/, "", v); f[cur] = v
      }
      END { flush() }' "${files[@]}"
  fi
  files=()
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do [ -f "$f" ] && files+=("$f"); done
  if [ ${#files[@]} -gt 0 ]; then
    awk -v rel="$codename" '
      $1 != "deb" { next }
      {
        i = 2; signed = ""
        if ($2 ~ /^\[/) {
          for (; i <= NF; i++) {
            if ($i ~ /signed-by=/) { signed = $i; sub(/.*signed-by=/, "", signed); sub(/\]$/, "", signed) }
            if ($i ~ /\]$/) { i++; break }
          }
        }
        uri = $i; suite = $(i + 1); comps = ""
        for (j = i + 2; j <= NF; j++) comps = comps (comps == "" ? "" : " ") $j
        if (suite != rel && suite != rel "-updates" && suite != rel "-security") next
        printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n", uri, suite, comps
        if (signed != "") printf "Signed-By: %s\n", signed
        print ""
      }' "${files[@]}"
  fi
}

# One stanza per URI and suite: apt refuses a source whose entries name different keys, and
# a root made by debootstrap lists the archive both in sources.list (no key named) and, as
# here, in a .sources file with Signed-By; the key wins where one entry names it.
host_deb_src_stanzas() {
  host_deb_src_stanzas_as_found | awk '
    function flush(   nu, ns, u, v, i, j, key) {
      if (uris != "") {
        nu = split(uris, u, /[ \t]+/); ns = split(suites, v, /[ \t]+/)
        for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++) {
          key = u[i] " " v[j]
          if (!(key in comps)) { order[++count] = key; comps[key] = components }
          if (signed != "" && keys[key] == "") keys[key] = signed
        }
      }
      uris = suites = components = signed = ""
    }
    /^URIs:/ { uris = $0; sub(/^URIs:[ \t]*/, "", uris); next }
    /^Suites:/ { suites = $0; sub(/^Suites:[ \t]*/, "", suites); next }
    /^Components:/ { components = $0; sub(/^Components:[ \t]*/, "", components); next }
    /^Signed-By:/ { signed = $0; sub(/^Signed-By:[ \t]*/, "", signed); next }
    /^[ \t]*$/ { flush(); next }
    END {
      flush()
      for (i = 1; i <= count; i++) {
        split(order[i], part, " ")
        printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n", part[1], part[2], comps[order[i]]
        if (keys[order[i]] != "") printf "Signed-By: %s\n", keys[order[i]]
        print ""
      }
    }'
}

stanzas=$(host_deb_src_stanzas)
if [ -z "$stanzas" ]; then
  say "no Debian $codename entries in the host's apt lists; using deb.debian.org"
  stanzas=$(printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" \
    "Suites: $codename $codename-updates" "Components: main" \
    "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" "" \
    "Types: deb-src" "URIs: http://deb.debian.org/debian-security" \
    "Suites: $codename-security" "Components: main" \
    "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg")
fi
wanted_list="# Written by scripts/build-windows-deps.sh (Kivera6 Invitro): Debian sources for
# cross-compiling its libraries. Safe to delete.
$stanzas"
list_changed=0
if [ ! -f "$src_list" ] || [ "$(cat "$src_list")" != "$wanted_list" ]; then
  printf '%s\n' "$wanted_list" | "${sudo_cmd[@]}" tee "$src_list" >/dev/null
  list_changed=1
fi
say "source list $src_list"

# Are the Sources indexes of every URI/suite in our list already there?
sources_indexed() {
  local have uri suite
  have=$(apt-get indextargets --format '$(SITE) $(RELEASE)' 'Created-By: Sources' 2>/dev/null) || return 1
  while read -r uri suite; do
    grep -qxF "${uri%/} $suite" <<<"$have" || return 1
  done < <(awk '/^URIs:/ { n = split($0, u, /[ \t]+/) } /^Suites:/ { for (i = 2; i <= n; i++) for (j = 2; j <= NF; j++) print u[i], $j }' "$src_list")
}

if [ ${#missing[@]} -gt 0 ] || [ $list_changed = 1 ] || ! sources_indexed; then
  say "apt-get update"
  "${sudo_cmd[@]}" apt-get update -q >/dev/null || die "apt-get update failed"
  sources_indexed || die "apt-get update left no source indexes for $src_list"
fi
if [ ${#missing[@]} -gt 0 ]; then
  say "installing ${missing[*]} (log: $outdir/logs/apt.log)"
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" \
    >"$outdir/logs/apt.log" 2>&1 || { tail -n 20 "$outdir/logs/apt.log" >&2; die "apt-get install failed"; }
fi

apt_source() {  # apt-get source --download-only, as _apt where it can write the folder
  local opts=()
  if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
    chown _apt "$outdir/sources" 2>/dev/null || true
    runuser -u _apt -- test -w "$outdir/sources" 2>/dev/null || opts=(-o APT::Sandbox::User=root)
  fi
  (cd "$outdir/sources" && apt-get source --download-only -q "${opts[@]}" "$@")
}

# Downloads and unpacks a source package; sets srcdir and got_dsc. The mirror may lack a
# file of apt's pick, so every version/suite apt knows is tried after it, newest first.
fetch() {
  local lib=$1 pkg=${srcpkg[$1]} spec dsc
  local specs=("$pkg")
  while read -r suite; do specs+=("$pkg/$suite"); done < <(apt-cache madison "$pkg" |
    awk -F'|' '$3 ~ /Sources[ \t]*$/ { n = split($3, a, /[ \t]+/); split(a[n - 1], s, "/"); print s[1] }')
  got_dsc=
  for spec in "${specs[@]}"; do
    dsc=$(apt-get source --print-uris -q "$spec" 2>/dev/null | awk '{ print $2 }' | grep -m1 '\.dsc$' || true)
    [ -n "$dsc" ] || continue
    echo "== apt-get source $spec" >>"$log"
    if apt_source "$spec" >>"$log" 2>&1; then got_dsc=$dsc; break; fi
  done
  [ -n "$got_dsc" ] || { tail -n 20 "$log" >&2; die "could not download any version of $pkg"; }
  [ "$got_dsc" = "${want_dsc[$lib]}" ] ||
    say "  $pkg: ${want_dsc[$lib]} could not be fetched, using $got_dsc"
  srcdir=$outdir/src/${got_dsc%.dsc}
  rm -rf "$srcdir"
  echo "== dpkg-source -x $got_dsc" >>"$log"
  run dpkg-source -x "$outdir/sources/$got_dsc" "$srcdir"
}
