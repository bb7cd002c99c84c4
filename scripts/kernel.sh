#!/usr/bin/env bash
# Prints the path of a Debian amd64 kernel image, taken out of the real
# package behind linux-image-amd64 and cached in the directory given as $1
# (by default ~/.cache/macstamp/kernel, or $MACSTAMP_CACHE/kernel: outside any
# build tree, so a fresh clone downloads nothing), so that later runs download
# nothing. The modules mii.ko and e100.ko of the same package go to
# $1/modules. Needs the apt lists (apt-get update). The QEMU test and the bench
# image both take their kernel from here.
set -euo pipefail
source "$(dirname "$0")/kernel-files.sh"
cache=${1:-${MACSTAMP_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/macstamp}/kernel}
mkdir -p "$cache"
if [ -s "$cache/vmlinuz" ] && [ -s "$cache/modules/e100.ko" ]; then
  echo "$cache/vmlinuz"
  exit 0
fi
# linux-image-amd64 is a metapackage; its Depends names the versioned image.
real=$(apt-cache depends linux-image-amd64 2>/dev/null |
       awk '$1 == "Depends:" && $2 ~ /^linux-image-[0-9]/ { print $2; exit }')
if [ -z "$real" ]; then
  echo "kernel.sh: apt-cache knows no linux-image-amd64; run apt-get update" >&2
  exit 1
fi
work=$(mktemp -d "$cache/fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
fetch_deb "$real" "$work"
dpkg-deb -x "$work"/"$real"_*.deb "$work/root"
image=$(ls "$work"/root/boot/vmlinuz-* | head -n 1)
mkdir -p "$cache/modules"
for mod in mii e100; do
  ko=$(find "$work/root/lib/modules" -name "$mod.ko*" | head -n 1)
  [ -n "$ko" ] || { echo "kernel.sh: no $mod module in $real" >&2; exit 1; }
  unpack_module "$ko" "$cache/modules/$mod.ko"
done
cp "$image" "$cache/vmlinuz.part"
echo "$real" > "$cache/vmlinuz.package"
mv "$cache/vmlinuz.part" "$cache/vmlinuz"
echo "$cache/vmlinuz"
