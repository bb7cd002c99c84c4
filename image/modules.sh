#!/usr/bin/env bash
# Prints the path of a module tree (lib/modules/<version>) with the modules
# named in the list file $2 and those they depend on, taken out of the same
# Debian kernel package that scripts/kernel.sh took the kernel from (its
# name is in $1/vmlinuz.package), modules.dep included; modules the package
# ships compressed are unpacked. Cached in $1, so later runs download nothing
# while the package and the list stay the same.
#   modules.sh <kernel cache> <list file>
set -euo pipefail
source "$(dirname "$0")/../scripts/kernel-files.sh"
cache=$(cd "$1" && pwd) list=$2
pkg=$(cat "$cache/vmlinuz.package")
key=$(sha256sum < "$list" | cut -c1-12)
out=$cache/modules-$pkg-$key
if [ -s "$out/tree" ]; then
  cat "$out/tree"
  exit 0
fi
mapfile -t wanted < <(sed 's/#.*//' "$list" | awk 'NF { print $1 }')

work=$(mktemp -d "$cache/modules.XXXXXX")
trap 'rm -rf "$work"' EXIT
fetch_deb "$pkg" "$work"
mkdir "$work/pkg"
dpkg-deb --fsys-tarfile "$work"/"$pkg"_*.deb | tar -x -C "$work/pkg" --wildcards './lib/modules/*'
src=$(ls -d "$work"/pkg/lib/modules/*/ | head -n 1)
version=$(basename "$src")

# Module names use - and _ alike; index the files by the _ spelling.
declare -A file_of
while read -r f; do
  n=${f##*/}
  n=${n%.ko*}
  file_of[${n//-/_}]=$f
done < <(cd "$src" && find kernel -name '*.ko' -o -name '*.ko.xz' -o -name '*.ko.zst')

declare -A taken
take() {
  local n=${1//-/_} f dep
  [ -n "${taken[$n]:-}" ] && return 0
  f=${file_of[$n]:-}
  [ -n "$f" ] || { echo "modules.sh: $pkg has no module $1" >&2; exit 1; }
  taken[$n]=1
  local plain=$work/tree/lib/modules/$version/${f%.ko*}.ko
  unpack_module "$src/$f" "$plain"
  # The depends= field of the module's .modinfo section.
  for dep in $(tr '\0' '\n' < "$plain" | sed -n 's/^depends=//p' | tr ',' ' '); do
    take "$dep"
  done
}
for m in "${wanted[@]}"; do take "$m"; done
cp "$src/modules.builtin" "$src/modules.order" "$work/tree/lib/modules/$version/"
busybox depmod -b "$work/tree" "$version"

rm -rf "$out"
mkdir -p "$out"
mv "$work/tree" "$out/root"
echo "$out/root" > "$out/tree.part"
mv "$out/tree.part" "$out/tree"
echo "$out/root"
