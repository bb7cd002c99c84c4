#!/bin/sh
# Renders docs/timing.svg from a real capture: programs adapter 0 of the
# simulated bench (the byte-register 82559, a 93C46) with --trace and
# --bus-log, then draws its first EWEN, WRITE (with the write cycle and the
# ready status) and READ.
#   scripts/render-timing.sh [path/to/macstamp-sim] [out.svg]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
sim=${1:-$root/build/macstamp-sim}
out=${2:-$root/docs/timing.svg}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '003048A1B2C3\n' | "$sim" --machine "$work/bench.json" --trace "$work/bus.vcd" \
    --bus-log "$work/bus.log" -i "$root/examples/82559-64.eep" -a 0 >/dev/null
python3 "$root/scripts/vcd-timing-svg.py" "$work/bus.vcd" "$work/bus.log" 0 "$out" 6
echo "wrote $out"
