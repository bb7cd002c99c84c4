#!/usr/bin/env bash
# Formats the C++ sources in place with .clang-format; with --check, changes
# nothing and lists the files that would change (status 1 when any would).
#   scripts/format.sh [--check]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
fmt=$(command -v clang-format || command -v clang-format-14 || true)
[ -n "$fmt" ] || { echo "format.sh: no clang-format (apt-get install clang-format)"; exit 1; }
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [ "${1:-}" = --check ]; then
  changed=0
  for f in "${files[@]}"; do
    "$fmt" --style=file "$f" | cmp -s - "$f" || { echo "$f"; changed=1; }
  done
  exit $changed
fi
"$fmt" --style=file -i "${files[@]}"
