#!/usr/bin/env bash
# Configures and builds build-asan (or $BUILD_DIR) with clang, under
# AddressSanitizer and UndefinedBehaviorSanitizer: the tool, the tests and the
# libFuzzer targets, in one tree, at -O1 with line tables only: what the
# sanitizers want for their reports, at half the build time of -O2 -g.
# $BUILD_TARGET limits the build; further arguments go to CMake.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$top/build-asan} exec bash "$top/scripts/build.sh" \
  -DCMAKE_CXX_COMPILER=clang++ -DMACSTAMP_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" "$@"
