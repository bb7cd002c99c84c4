#!/usr/bin/env bash
# Installs the Debian packages that are missing from the lists named
#   deps.sh build [test] [check] [image]
# (scripts/packages-<name>.txt). As root it installs them with apt-get; any
# other user is told what is missing and the command that installs it, and
# the build goes on as far as it can without them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -gt 0 ] || set -- build
pkgs=()
for list in "$@"; do
  [ -f "$here/packages-$list.txt" ] || { echo "deps.sh: no list $list (build, test, check, image)" >&2; exit 2; }
  mapfile -t -O "${#pkgs[@]}" pkgs < <(sed 's/#.*//' "$here/packages-$list.txt" | awk 'NF { print $1 }')
done
missing=()
for p in $(printf '%s\n' "${pkgs[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "$(id -u)" != 0 ]; then
  if [ ${#missing[@]} -gt 0 ]; then
    echo "deps.sh: missing Debian packages: ${missing[*]}" >&2
    echo "deps.sh: install them as root: apt-get install --no-install-recommends ${missing[*]}" >&2
  fi
  exit 0
fi
if [ ${#missing[@]} -gt 0 ] || [ "${MACSTAMP_APT_UPDATE:-0}" = 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  echo "deps.sh: installing ${missing[*]:-nothing; updating the package lists}" >&2
  apt-get -q update >&2
  [ ${#missing[@]} -gt 0 ] && apt-get -q install -y --no-install-recommends "${missing[@]}" >&2
fi
exit 0
