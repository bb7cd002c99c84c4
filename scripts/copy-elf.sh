# Sourced by the scripts that pack a program into a root filesystem of its own
# (the bench image, the QEMU guests), which has no shared libraries of its own.
#
# copy_elf PROGRAM ROOT DEST: copies PROGRAM to ROOT/DEST and, when it is
# linked dynamically, every library ldd resolves for it and the ELF loader, each
# at the same absolute path under ROOT, so that it runs there unchanged.
# A library ldd cannot find makes it fail instead of packing a program that
# would not start.
copy_elf() {
  local prog=$1 root=$2 dest=$3 deps lib
  install -D -m 755 "$prog" "$root/$dest" || return 1
  # A static program: ldd says "not a dynamic executable" and fails.
  deps=$(ldd "$prog" 2>/dev/null) || return 0
  if grep -q 'not found' <<< "$deps"; then
    echo "copy_elf: $prog needs libraries that are not installed:" >&2
    grep 'not found' <<< "$deps" >&2
    return 1
  fi
  # "libx.so.6 => /lib/.../libx.so.6 (0x...)" and the loader "/lib64/ld-linux-x86-64.so.2 (0x...)";
  # the vDSO has no file.
  for lib in $(awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }' <<< "$deps"); do
    [ -e "$root$lib" ] || install -D -m 755 "$(readlink -f "$lib")" "$root$lib" || return 1
  done
}
