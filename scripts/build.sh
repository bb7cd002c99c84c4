#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR); $BUILD_TARGET (one or
# more target names) limits the build. MACSTAMP_WERROR=ON makes warnings errors.
# Installs the packages of the build and the tests first ($MACSTAMP_DEPS names
# other lists of scripts/packages-*.txt). Every test folder is built unless
# $MACSTAMP_TEST_AREAS (folders of tests/, ;-separated, or all) or
# $MACSTAMP_TEST_SKIP say otherwise, as scripts/test.sh does for its two trees.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh" ${MACSTAMP_DEPS:-build test}
build=${BUILD_DIR:-$top/build}
# A new tree is made with Ninja; a tree made earlier keeps its generator.
gen=()
[ -f "$build/CMakeCache.txt" ] || gen=(-G Ninja)
cmake -S "$top" -B "$build" "${gen[@]}" -DMACSTAMP_WERROR="${MACSTAMP_WERROR:-OFF}" \
  -DMACSTAMP_TEST_AREAS="${MACSTAMP_TEST_AREAS:-all}" -DMACSTAMP_TEST_SKIP="${MACSTAMP_TEST_SKIP:-}" "$@" >/dev/null
targets=()
for t in ${BUILD_TARGET:-}; do targets+=(--target "$t"); done
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
