#!/usr/bin/env bash
# Builds macstamp-sim and runs the bench job on the simulated bench: program
# adapter 0 with a MAC address from a template, then dump it back.
# Installs only what building needs (scripts/packages-build.txt), and builds
# only macstamp-sim, in build-demo/ (or $BUILD_DIR): without the tests, the
# benchmarks, optimisation or debug information, which the demo does not use.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build-demo}
start=$SECONDS
echo "== installing what the build needs (scripts/packages-build.txt)"
bash "$top/scripts/deps.sh" build
echo "== building macstamp-sim in $build"
gen=()
[ -f "$build/CMakeCache.txt" ] || gen=(-G Ninja)
cmake -S "$top" -B "$build" "${gen[@]}" -DMACSTAMP_TESTS=OFF -DMACSTAMP_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Demo -DCMAKE_CXX_FLAGS_DEMO= >/dev/null
cmake --build "$build" -j"$(nproc)" --target macstamp-sim
echo "== ready after $((SECONDS - start)) s"
echo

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
