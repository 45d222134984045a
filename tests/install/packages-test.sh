#!/usr/bin/env bash
# The guide's Debian package lists against what is really needed: the build machine's list is
# scripts/packages.sh's, and the run-time lists of the server and the desktop hold (with what
# they pull in) the package of every library the installed programs and packages link.
#   packages-test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src="$1"
build="$(cd "$2" && pwd)"
guide="$src/docs/deploy.md"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Section 1: the apt-get line of the build machine.
VOR_PACKAGES=()
source "$src/scripts/packages.sh"
listed="$(sed -n '/^DEBIAN_FRONTEND=noninteractive apt-get install -y/,/^```/p' "$guide" | tr -d '\\' | tr ' ' '\n' |
          grep -v -e '^$' -e '^DEBIAN_FRONTEND' -e '^apt-get$' -e '^install$' -e '^-y$' -e '^```' | sort -u)"
[ -n "$listed" ] || fail "the guide's section 1 has no apt-get install line"
diff <(printf '%s\n' "${VOR_PACKAGES[@]}" | sort -u) <(printf '%s\n' "$listed") >"$build/packages-diff.txt" ||
  { cat "$build/packages-diff.txt" >&2; fail "section 1 of docs/deploy.md and scripts/packages.sh list other packages (< script, > guide)"; }

# Section 2: the packages named in a row of the run-time table.
row() {
  grep "^| $1 " "$guide" | grep -o '`[^`]*`' | tr -d '`' | tr ' ' '\n' | grep -E '^[a-z0-9][a-z0-9.+-]+$' |
    grep -v -e '^vorserver$' -e '^vorhost$' || true
}
# Everything a list installs: the packages and, recursively, what they depend on (read once
# for every installed package: one dpkg-query per package would take a minute).
declare -A DEPENDS=()
while IFS=$'\t' read -r name deps; do
  DEPENDS[$name]="$(printf '%s' "$deps" | tr ',|' '  ' | sed 's/([^)]*)//g; s/:any//g')"
done < <(dpkg-query -W -f='${Package}\t${Depends},${Pre-Depends}\n')
closure() {
  local -A seen=()
  local queue=("$@") p d
  while [ ${#queue[@]} -gt 0 ]; do
    p="${queue[-1]}"; unset 'queue[-1]'
    [ -n "${seen[$p]:-}" ] && continue
    seen[$p]=1
    for d in ${DEPENDS[$p]:-}; do [ -z "${seen[$d]:-}" ] && queue+=("$d"); done
  done
  printf '%s\n' "${!seen[@]}"
}
# The packages of the libraries the given files link directly (not our own), one line each
# ("PACKAGE LIBRARY FILE") into the file $out.
needed() {
  local f lib path pkg direct
  local -A owner=()
  for f in "$@"; do
    direct=" $(readelf -d "$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ') "
    while read -r lib path; do
      case "$path" in "$build"/*|"") continue ;; esac
      [[ "$direct" == *" $lib "* ]] || continue
      if [ -z "${owner[$path]:-}" ]; then
        pkg="$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null || dpkg -S "/usr$path" 2>/dev/null || true)"
        owner[$path]="${pkg%%:*}"
      fi
      [ -n "${owner[$path]}" ] || fail "no package holds $path ($f)"
      echo "${owner[$path]} $lib $(basename "$f")" >>"$out"
    done < <(ldd "$f" | awk '/=>/ {print $1, $3}')
  done
}
check() {  # MACHINE FILES...
  local machine="$1"; shift
  local list; list="$(row "$machine")"
  [ -n "$list" ] || fail "the guide's section 2 has no row for the $machine"
  local have; have="$(closure $list)"
  out="$(mktemp)"
  needed "$@"
  while read -r pkg lib file; do
    grep -qx "$pkg" <<<"$have" || { rm -f "$out"; fail "$file links $lib of $pkg, which the $machine's list of section 2 does not install"; }
  done <"$out"
  [ -s "$out" ] || { rm -f "$out"; fail "no library found for the $machine's programs"; }
  rm -f "$out"
}
check 'server (`vorserver`)' "$build/bin/vorserver"
check 'desktop (`vorhost`)' "$build/bin/vorhost" "$build/lib/libvorframework.so" "$build"/packages/*.so
# Loaded at run time, not linked: the screens' Portuguese dialogs and the window system.
for p in qt6-translations-l10n qt6-qpa-plugins; do
  row 'desktop (`vorhost`)' | grep -qx "$p" || fail "the desktop's list lacks $p"
done
echo "package lists: ok"
