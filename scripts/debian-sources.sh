# Debian's source packages for the scripts that cross-compile the libraries
# (build-windows-deps.sh, build-web-deps.sh), sourced by them after they set:
#   me, say, die, outdir, prefix, jobs, src_list, sudo_cmd, packages (the host's tools),
#   srcpkg[lib] (source package), deps[lib] (the libraries it links) and libs (build order).
# Writes src_list (deb-src for the host's Debian lists), runs apt-get update when its indexes
# are missing and installs the missing packages; sets want_dsc[lib] (the .dsc apt-get source
# picks). Defines apt_source, fetch, run, licences, and build_libraries, which builds every
# library whose stamp is stale with the script's build_LIB.

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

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

# The .dsc apt-get source picks for each package (no download).
declare -A want_dsc
want_all=$(apt-get source --print-uris -q "${srcpkg[@]}" 2>/dev/null | awk '{ print $2 }' | grep '\.dsc$' || true)
for lib in "${!srcpkg[@]}"; do
  want_dsc[$lib]=$(grep -m1 "^${srcpkg[$lib]}_" <<<"$want_all" || true)
  [ -n "${want_dsc[$lib]}" ] || die "apt-get source knows no ${srcpkg[$lib]}"
done

log=/dev/null
run() {  # run a step, its output into the library's log
  if ! "$@" >>"$log" 2>&1; then
    echo "$me: error: failed: $*" >&2
    echo "$me: last lines of $log:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}

licences() {  # name, then files (relative to srcdir, or absolute)
  local name=$1 f d=$prefix/share/licenses/$1; shift
  rm -rf "$d"; mkdir -p "$d"
  for f in "$@"; do
    case $f in /*) ;; *) f=$srcdir/$f ;; esac
    cp "$f" "$d/$(basename "$f")"
  done
  cp "$srcdir/debian/copyright" "$d/debian-copyright" 2>/dev/null || true
}

# SDL2_mixer's CMake writes SDL2_mixer.pc for shared builds only: the same file for the
# static one, naming the libraries it needs ($1) beside SDL2.
write_mixer_pc() {
  local v sdlv
  v=$(awk '/^set\((MAJOR|MINOR|MICRO)_VERSION / { sub(/\)/, "", $2); printf "%s%s", sep, $2; sep = "." }' "$srcdir/CMakeLists.txt")
  sdlv=$(awk '/^set\(SDL_REQUIRED_VERSION / { sub(/\)/, "", $2); print $2 }' "$srcdir/CMakeLists.txt")
  sed -e "s|@prefix@|$prefix|" -e 's|@exec_prefix@|${prefix}|' -e 's|@libdir@|${exec_prefix}/lib|' \
    -e 's|@includedir@|${prefix}/include|' -e "s|@VERSION@|$v|" -e "s|@SDL_VERSION@|$sdlv|" \
    -e "s|@PC_REQUIRES@|${1:-}|" -e 's|@PC_LIBS@||' \
    "$srcdir/SDL2_mixer.pc.in" >"$prefix/lib/pkgconfig/SDL2_mixer.pc"
}

# A stamp records what was built; it is stale when the wanted source, the recipe or the
# toolchain (toolchain_id, set by the script) changed, or when a library it links against was
# rebuilt.
declare -A key
key_of() {
  local lib=$1 d parts
  parts="${want_dsc[$lib]} $(declare -f "build_$lib" cmake_lib | sha256sum) $toolchain_id"
  for d in ${deps[$lib]:-}; do parts+=" ${key[$d]}"; done
  key[$lib]=$(sha256sum <<<"$parts" | cut -c1-16)
}
stamp_ok() { [ -f "$outdir/stamps/$1" ] && [ "$(head -n1 "$outdir/stamps/$1")" = "${key[$1]}" ]; }

build_libraries() {
  local todo=() lib n=0 start total_start
  for lib in "${libs[@]}"; do
    key_of "$lib"
    stamp_ok "$lib" || todo+=("$lib")
  done
  if [ ${#todo[@]} -eq 0 ]; then
    say "everything already built in $prefix"
    return 0
  fi
  say "building ${todo[*]} into $prefix ($jobs jobs, logs in $outdir/logs)"
  cd "$outdir/build"  # nothing a build writes relative to the current folder lands in the caller's
  total_start=$SECONDS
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
}
