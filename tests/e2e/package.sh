#!/usr/bin/env bash
# Builds the Debian package with CPack and checks what it holds, that its man
# pages render, that lintian finds no error or warning (pedantic), and that
# the programs carry the hardening set (hardening-check). With MACSTAMP_DEB_INSTALL=1 (CI, a throw-away machine) it
# also installs the package with dpkg -i, runs the installed programs and
# `man macstamp`, and removes the package again; a developer's machine is
# left alone by default.
#   package.sh <build dir> <work dir> <source dir>
set -uo pipefail
build=$1 work=$2 src=$3
fails=0
fail() { echo "FAIL $1: $2"; fails=$((fails + 1)); }

for tool in cpack dpkg-deb man lintian hardening-check; do
  command -v "$tool" >/dev/null || { echo "missing $tool: install them with bash scripts/deps.sh build test image"; exit 1; }
done

out=$work/package
rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; echo "FAIL cpack"; exit 1; }
deb=$(ls "$out"/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { cat "$out/cpack.log"; echo "FAIL cpack made no .deb"; exit 1; }
echo "package: $deb"

contents=$(dpkg-deb --contents "$deb" | awk '{ print $NF }')
programs=(macstamp macstamp-sim macstamp-ledger)
for prog in "${programs[@]}"; do
  for f in ./usr/bin/$prog ./usr/share/man/man1/$prog.1.gz ./usr/share/bash-completion/completions/$prog; do
    grep -qx -- "$f" <<< "$contents" || fail contents "no $f in the package"
  done
done
for f in ./usr/share/doc/macstamp/copyright ./usr/share/doc/macstamp/changelog.gz; do
  grep -qx -- "$f" <<< "$contents" || fail contents "no $f in the package"
done
[ "$(dpkg-deb -f "$deb" Package)" = macstamp ] || fail control "Package: $(dpkg-deb -f "$deb" Package)"
# A name and an address at a domain, as the newest changelog entry has it.
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[[ "$maintainer" =~ ^[^\<]+\ \<[^@\>]+@[^@\>]+\.[a-z]+\>$ ]] || fail control "Maintainer: $maintainer"
grep -qF -- " -- $maintainer  " "$src/docs/changelog" || fail control "Maintainer $maintainer is not the changelog's"
version=$(dpkg-deb -f "$deb" Version)

lintian --pedantic --info --tag-display-limit 0 "$deb" >"$out/lintian.txt" 2>"$out/lintian.err"
grep -E '^[EW]: ' "$out/lintian.txt" && fail lintian "errors or warnings above"
[ -s "$out/lintian.err" ] && grep -v 'running with root privileges' "$out/lintian.err" && fail lintian "lintian could not check the package"
# Computed by dpkg-shlibdeps: macstamp-sim needs the C library and the C++ runtime.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6; do
  tr ',' '\n' <<< "$depends" | awk '{ print $1 }' | grep -qxF "$lib" || fail control "Depends: $depends (no $lib)"
done

# The page as it is packaged, rendered by man.
dpkg-deb -x "$deb" "$out/root"
page=$(MANWIDTH=80 man -l "$out/root/usr/share/man/man1/macstamp.1.gz" 2>"$out/man.err" | col -b)
for heading in NAME SYNOPSIS OPTIONS "THE CONSOLE DIALOGUE" "EXIT STATUS" "THE SIMULATED BENCH"; do
  grep -q "^$heading" <<< "$page" || fail man_page "no $heading section"
done
[ ! -s "$out/man.err" ] || fail man_warnings "$(cat "$out/man.err")"
# The packaged programs as they are shipped: stripped. hardening-check reads
# a dynamic program's symbols; a static one (macstamp with
# MACSTAMP_POSTGRESQL=OFF) has none to read, so its ELF headers are read here,
# and the libraries it is made of show the stack protector and fortified calls.
static_hardening() {
  local prog=$1 what
  what=$(readelf -hldW "$prog")
  grep -q 'Type: *DYN' <<< "$what" || echo "not position-independent"
  grep -q 'GNU_RELRO' <<< "$what" || echo "no read-only relocations"
  grep -qE 'BIND_NOW|FLAGS_1.*NOW' <<< "$what" || echo "no immediate binding"
  local undefined
  undefined=$(nm -u "$build"/libms_*.a 2>/dev/null)
  grep -q '__stack_chk_fail' <<< "$undefined" || echo "core libraries without stack protector"
  grep -qE '__[a-z_]+_chk$' <<< "$undefined" || echo "core libraries without fortified calls"
}
for prog in "${programs[@]}"; do
  packaged=$out/root/usr/bin/$prog
  if ldd "$packaged" >/dev/null 2>&1; then
    hardening-check --nocfprotection "$packaged" >"$out/hardening-$prog.txt" 2>&1 ||
      fail hardening "$(cat "$out/hardening-$prog.txt")"
  else
    problems=$(static_hardening "$packaged")
    [ -z "$problems" ] || fail hardening "$prog (static): $problems"
  fi
  [ "$("$packaged" --version 2>&1)" = "$prog $version" ] || fail version "$prog --version: $("$packaged" --version 2>&1)"
done
# The packaged completion as bash-completion runs it: the words offered after
# what is typed so far.
completes() {
  local fn=$1 expected=$2
  shift 2
  local got
  got=$(bash -c 'source /usr/share/bash-completion/bash_completion && source "$1" && shift &&
    fn=$1 && shift && COMP_WORDS=("$@") && COMP_CWORD=$(($# - 1)) && COMP_LINE="$*" &&
    COMP_POINT=${#COMP_LINE} && $fn "$1" "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}" && echo "${COMPREPLY[*]}"' \
    _ "$out/root/usr/share/bash-completion/completions/macstamp" "$fn" "$@")
  [ "$got" = "$expected" ] || fail completion "$* -> \"$got\", not \"$expected\""
}
completes _macstamp "-a -i -d -p -s -id -f --ledger --station" macstamp -a 0 -
completes _macstamp_sim "--ledger --station --machine --trace --bus-log --strict-timing --version" macstamp-sim --
completes _macstamp_ledger "table csv json" macstamp-ledger --ledger x.db list --format ""
"$out/root/usr/bin/macstamp" > "$out/help.txt" 2>&1 </dev/null || fail packaged_help "status $?"
grep -q '^Help: Ethernet SEEProm programming' "$out/help.txt" || fail packaged_help "$(cat "$out/help.txt")"

if [ "${MACSTAMP_DEB_INSTALL:-0}" = 1 ]; then
  if dpkg-query -W -f='${Status}' macstamp 2>/dev/null | grep -q 'install ok installed'; then
    fail dpkg_install "macstamp is already installed here; not touching it"
  elif ! dpkg -i "$deb" >"$out/dpkg.log" 2>&1; then
    fail dpkg_install "$(cat "$out/dpkg.log")"
  else
    MANWIDTH=80 man macstamp 2>"$out/man-installed.err" | col -b > "$out/man-installed.txt"
    grep -q "^NAME" "$out/man-installed.txt" || fail man_installed "man macstamp shows no page: $(cat "$out/man-installed.err")"
    for prog in macstamp macstamp-sim; do
      /usr/bin/$prog </dev/null >"$out/$prog-help.txt" 2>&1
      grep -q '^Help: ' "$out/$prog-help.txt" || fail installed_help "$prog: $(cat "$out/$prog-help.txt")"
    done
    dpkg -r macstamp >>"$out/dpkg.log" 2>&1 || fail dpkg_remove "$(cat "$out/dpkg.log")"
    echo "installed with dpkg -i, checked, removed"
  fi
else
  echo "dpkg -i skipped (set MACSTAMP_DEB_INSTALL=1 on a throw-away machine)"
fi

[ "$fails" = 0 ] && echo "package: all passed"
[ "$fails" = 0 ]
