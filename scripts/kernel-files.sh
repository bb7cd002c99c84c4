# Sourced by scripts/kernel.sh and image/modules.sh, which take files out of
# Debian's kernel package.

# fetch_deb PACKAGE DIR: downloads PACKAGE's .deb into DIR, a directory of
# ours. As root, apt-get downloads as its sandbox user _apt, so DIR is handed
# to that user alone for the download rather than opened to everyone.
fetch_deb() {
  local pkg=$1 dir=$2
  if [ "$(id -u)" = 0 ] && id _apt >/dev/null 2>&1; then
    chown _apt "$dir"
    chmod 700 "$dir"
  fi
  (cd "$dir" && apt-get download -q "$pkg" >&2) || return 1
  [ "$(id -u)" != 0 ] || chown -R 0:0 "$dir"
}

# unpack_module FILE DEST: DEST is FILE (.ko, or compressed .ko.xz, .ko.zst)
# as a plain .ko, which busybox's depmod
# and insmod read.
unpack_module() {
  local ko=$1 dest=$2
  mkdir -p "$(dirname "$dest")"
  case $ko in
    *.ko.xz) xz -dc "$ko" > "$dest" ;;
    *.ko.zst) zstd -qdc "$ko" > "$dest" ;;
    *.ko) cp "$ko" "$dest" ;;
    *) echo "unpack_module: $ko is no kernel module" >&2; return 1 ;;
  esac
  chmod 644 "$dest"
}
