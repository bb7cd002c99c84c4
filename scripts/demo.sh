#!/usr/bin/env bash
# Builds macstamp-sim and runs the bench job on the simulated bench: program
# adapter 0 with a MAC address from a template, then dump it back.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
BUILD_DIR=$build BUILD_TARGET=macstamp-sim bash "$top/scripts/build.sh" >/dev/null
bench=$build/demo-bench.json
rm -f "$bench"
mac=${MAC:-003048A1B2C3}
echo "\$ echo $mac | macstamp-sim --machine $bench -a 0 -i examples/82559-64.eep -d"
set +e
echo "$mac" | "$build/macstamp-sim" --machine "$bench" -a 0 -i "$top/examples/82559-64.eep" -d
status=$?
set -e
echo
echo "exit status $status; the simulated bench is saved in $bench"
exit $status
