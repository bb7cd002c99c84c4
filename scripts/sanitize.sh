#!/usr/bin/env bash
# Builds the tool and the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan (or $BUILD_DIR) and runs the tests
# there; arguments go to ctest. The end-to-end checks (they need the static
# tool) and the benchmarks are not part of that build. The test folders in
# $MACSTAMP_TEST_SKIP (default: pg, the PostgreSQL suite, which the shipped
# tree runs) are left out; MACSTAMP_TEST_SKIP= builds and runs them here too.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build-asan}
MACSTAMP_TEST_SKIP=${MACSTAMP_TEST_SKIP-pg} BUILD_DIR=$build bash "$top/scripts/build-asan.sh"
# Any finding ends the process that made it, so the test fails.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j"${CTEST_JOBS:-$(nproc)}" "$@"
