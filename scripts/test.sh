#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test once, each in the tree
# that suits it:
# - the shipped tree (build/, or $BUILD_DIR: gcc, hardened, macstamp linked
#   as it ships): the checks of the shipped programs themselves (the QEMU
#   guest, the bench image's boots and its second build, the package,
#   macstamp.efi), the PostgreSQL suite and the benchmarks' short run;
# - the sanitizer tree (build-asan/, or $ASAN_BUILD_DIR: clang with
#   AddressSanitizer and UndefinedBehaviorSanitizer): every other test, where
#   a memory fault or undefined behaviour fails the test that made it.
# The shipped tree's tests run while the sanitizer tree builds: its QEMU boots
# and its server's waits leave the processors half idle.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
asan=${ASAN_BUILD_DIR:-$top/build-asan}
shipped="pg;e2e;bench_image;efi"
start=$SECONDS
# What building needs first; what only running the tests needs (servers,
# emulators, the browser, the package tools, the image's parts) is installed
# while the shipped tree builds.
bash "$top/scripts/deps.sh" build test
packages_log=$(mktemp)
bash "$top/scripts/deps.sh" check image >"$packages_log" 2>&1 &
packages_pid=$!
packages_ready() {
  local ok=0
  wait "$packages_pid" || ok=1
  cat "$packages_log"
  rm -f "$packages_log"
  [ "$ok" = 0 ] || { echo "test.sh: the packages that running the tests needs could not be installed" >&2; exit 1; }
}

# Without clang and its sanitizer runtime (a developer who cannot install
# them), every test runs in the shipped tree instead.
areas=$shipped
asan_runtime=$(clang++ -print-file-name=libclang_rt.asan-x86_64.a 2>/dev/null || true)
if [ ! -f "$asan_runtime" ]; then
  echo "test.sh: no clang++ with its sanitizer runtime (Debian clang, libclang-rt-14-dev):" \
    "every test runs in $build, without the sanitizers" >&2
  areas=all
fi

MACSTAMP_TEST_AREAS=$areas MACSTAMP_TEST_SKIP= BUILD_DIR=$build MACSTAMP_DEPS="build test" \
  bash "$top/scripts/build.sh"
packages_ready
[ "$areas" = all ] && exec ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
echo "== the shipped tree built after $((SECONDS - start)) s; its tests run while the sanitizer tree builds"
log=$build/shipped-tests.log
# A process group of its own, so that an interrupted run ends its boots too.
setsid ctest --test-dir "$build" --output-on-failure -j"$(nproc)" >"$log" 2>&1 &
shipped_pid=$!
trap 'kill -- -"$shipped_pid" 2>/dev/null || true' EXIT
status=0
MACSTAMP_TEST_AREAS=all MACSTAMP_TEST_SKIP=$shipped BUILD_DIR=$asan bash "$top/scripts/sanitize.sh" || status=1
echo "== the sanitizer tree's tests ended after $((SECONDS - start)) s"
wait "$shipped_pid" || status=1
trap - EXIT
echo "== the shipped tree's tests ended after $((SECONDS - start)) s ($log):"
cat "$log"
if [ "$status" = 0 ]; then
  echo "== all tests passed in $((SECONDS - start)) s"
else
  echo "== some tests failed; the shipped tree's are in $log" >&2
fi
exit "$status"
