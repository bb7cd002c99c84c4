# Sourced by the scripts that build a guest's root file system.
# pack_binary <program> <root> <path in root>: copies the program to
# <root>/<path in root>; for a dynamically linked program also the shared
# libraries ldd names and the ELF loader, each at its own absolute path, so it
# runs in a guest that has no libraries of its own.
pack_binary() {
  local prog=$1 root=$2 dest=$3 lib
  mkdir -p "$root/$(dirname "$dest")"
  cp "$prog" "$root/$dest"
  chmod 755 "$root/$dest"
  # A static program: ldd says "not a dynamic executable" and fails.
  ldd "$prog" >/dev/null 2>&1 || return 0
  # Lines are "name => /path (addr)", "/lib64/ld-linux-x86-64.so.2 (addr)"
  # or "linux-vdso.so.1 (addr)", which the kernel provides.
  for lib in $(ldd "$prog" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }'); do
    [ -e "$root$lib" ] && continue
    mkdir -p "$root$(dirname "$lib")"
    cp -L "$lib" "$root$lib"
  done
}
