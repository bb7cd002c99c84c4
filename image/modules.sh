#!/usr/bin/env bash
# Prints the path of a module tree (lib/modules/<version>) with the modules
# named in the list file $2 and those they depend on, taken out of the same
# Debian kernel package that tests/e2e/kernel.sh took the kernel from (its
# name is in $1/vmlinuz.package), modules.dep included. Cached in $1, so later
# runs download nothing while the package and the list stay the same.
#   modules.sh <kernel cache> <list file>
set -euo pipefail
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
chmod 777 "$work"   # apt's download sandbox user writes there
(cd "$work" && apt-get download -q "$pkg" >&2)
mkdir "$work/pkg"
dpkg-deb --fsys-tarfile "$work"/"$pkg"_*.deb | tar -x -C "$work/pkg" --wildcards './lib/modules/*'
src=$(ls -d "$work"/pkg/lib/modules/*/ | head -n 1)
version=$(basename "$src")

# Module names use - and _ alike; index the files by the _ spelling.
declare -A file_of
while read -r n f; do
  n=${n%.ko}
  file_of[${n//-/_}]=$f
done < <(cd "$src" && find kernel -name '*.ko' -printf '%f %p\n')

declare -A taken
take() {
  local n=${1//-/_} f dep
  [ -n "${taken[$n]:-}" ] && return 0
  f=${file_of[$n]:-}
  [ -n "$f" ] || { echo "modules.sh: $pkg has no module $1" >&2; exit 1; }
  taken[$n]=1
  install -D -m 644 "$src/$f" "$work/tree/lib/modules/$version/$f"
  # The depends= field of the module's .modinfo section.
  for dep in $(tr '\0' '\n' < "$src/$f" | sed -n 's/^depends=//p' | tr ',' ' '); do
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
