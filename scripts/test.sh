#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
# The end-to-end tests build the bench image too.
BUILD_DIR=$build MACSTAMP_DEPS="build test image" bash "$top/scripts/build.sh"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
