#!/usr/bin/env bash
# Builds the bootable bench image: a hybrid ISO (CD, or dd to a USB stick) for
# BIOS and UEFI PCs, made with grub-mkrescue from Debian's GRUB, kernel and
# busybox-static. The root filesystem is an initramfs, so the image needs no
# driver for the medium it boots from.
#   build.sh <out.iso> <work dir> <man dir> <program>...
# The kernel is the QEMU test's, fetched once by scripts/kernel.sh. Each
# program goes to /usr/bin; its man page <man dir>/<program>.1, if there is
# one, is formatted into the image.
# Two builds of one commit are the same bytes: every file carries the time of
# SOURCE_DATE_EPOCH (scripts/source-date.sh), the modes do not depend on the
# umask, and cpio, gzip and xorriso are told so.
set -euo pipefail
iso=$1 work=$2 man_dir=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
source "$src/scripts/copy-elf.sh"
umask 022
SOURCE_DATE_EPOCH=$(bash "$src/scripts/source-date.sh")
export SOURCE_DATE_EPOCH

for tool in grub-mkrescue xorriso mformat faketime cpio gzip apt-get dpkg-deb man; do
  command -v "$tool" >/dev/null || { echo "build.sh: missing $tool: install scripts/packages-image.txt (bash scripts/deps.sh image)" >&2; exit 1; }
done
busybox=/bin/busybox
if ! [ -x "$busybox" ] || ldd "$busybox" >/dev/null 2>&1; then
  echo "build.sh: need a static /bin/busybox: install busybox-static" >&2; exit 1
fi

kernel=$(bash "$src/scripts/kernel.sh")
kcache=$(dirname "$kernel")
mkdir -p "$work"
cat "$here/modules.txt" "$here/net-modules.txt" > "$work/modules.txt"
modules=$(bash "$here/modules.sh" "$kcache" "$work/modules.txt")

root=$work/rootfs
rm -rf "$root" "$work/iso"
mkdir -p "$root/bin" "$root/usr/share/man/cat1" "$root/usr/share/macstamp" "$root/root" "$work/iso/boot/grub"
cp -a "$here/rootfs/." "$root/"
cp "$busybox" "$root/bin/busybox"
cp -a "$modules/lib" "$root/"
# A driver bound to a board under test would hold its ports and rewrite its
# registers while macstamp programs the EEPROM.
if [ -n "$(find "$root/lib/modules" -name 'e100.ko*' -o -name 'e1000.ko*')" ]; then
  echo "build.sh: the image must not hold e100 or e1000 (modules.txt, or a module that needs one)" >&2; exit 1
fi
cp "$here/modules.txt" "$root/etc/modules"
cp -r "$src/examples" "$root/usr/share/macstamp/examples"
for prog in "$@"; do
  name=$(basename "$prog")
  copy_elf "$prog" "$root" "usr/bin/$name"
  strip "$root/usr/bin/$name"
  page=$man_dir/$name.1
  if [ -f "$page" ]; then
    LC_ALL=C MANWIDTH=80 man -l "$page" > "$root/usr/share/man/cat1/$name.txt"
  fi
done
chmod -R go-w "$root"
find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
# gzip -6: -9 takes five times the processor time for 1 % less.
(cd "$root" && find . | LC_ALL=C sort | cpio -o -H newc -R 0:0 --reproducible --quiet) | gzip -6n > "$work/iso/boot/initrd.gz"

cp "$kernel" "$work/iso/boot/vmlinuz"
# A TCG guest on a loaded host panics in the kernel's timer check; every boot
# entry, BIOS and UEFI alike, skips it.
if grep -E '^[[:space:]]*linux[[:space:]]' "$here/grub.cfg" | grep -qv 'no_timer_check'; then
  echo "build.sh: every linux line of grub.cfg needs no_timer_check" >&2; exit 1
fi
cp "$here/grub.cfg" "$work/iso/boot/grub/grub.cfg"
find "$work/iso" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
# No locales, fonts or themes: the menu is one line of plain text.
# grub-mkrescue names the image by the time it runs (the volume date GRUB
# searches for, the GPT's GUIDs, the EFI partition's FAT), so it runs on a
# clock stopped at SOURCE_DATE_EPOCH.
TZ=UTC faketime --exclude-monotonic -f "$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')" \
  grub-mkrescue -o "$iso.part" --locales= --fonts= --themes= --compress=xz "$work/iso" \
  -- -volid MACSTAMP_BENCH > "$work/grub-mkrescue.log" 2>&1 ||
  { cat "$work/grub-mkrescue.log" >&2; exit 1; }
mv "$iso.part" "$iso"
echo "$iso: $(( $(stat -c %s "$iso") / 1024 )) KiB"
