#!/usr/bin/env bash
# Builds the libFuzzer targets in the sanitizer tree build-asan (or
# $FUZZ_BUILD_DIR), replays every saved crashing input in
# fuzz/regressions/<target>, then fuzzes all targets at once for FUZZ_SECONDS
# (default 60) each, under ASan and UBSan, starting from the seed corpus in
# fuzz/corpus/<target>. Any crash, hang, leak or memory blow-up fails; its
# input is copied to fuzz/regressions/<target>/ to be kept. The last line per
# target gives its executions and executions/s.
#   FUZZ_TARGETS="cmdline eep_file" FUZZ_SECONDS=10 scripts/fuzz.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$top/build-asan}
seconds=${FUZZ_SECONDS:-60}
targets=${FUZZ_TARGETS:-cmdline mac_entry eep_file machine_file}
# A tree made already (by scripts/test.sh or sanitize.sh) keeps its settings.
if [ -f "$build/CMakeCache.txt" ]; then
  cmake --build "$build" -j"$(nproc)" $(printf -- '--target fuzz_%s ' $targets)
else
  BUILD_DIR=$build BUILD_TARGET="$(printf 'fuzz_%s ' $targets)" bash "$top/scripts/build-asan.sh"
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The command-line seeds name the example EEP files relative to the top.
cd "$top"
failed=0
for t in $targets; do
  regressions=$top/fuzz/regressions/$t
  if compgen -G "$regressions/*" >/dev/null; then
    echo "== $t: replaying $(ls "$regressions" | wc -l) saved inputs"
    "$build/fuzz/fuzz_$t" -timeout=10 -rss_limit_mb=2048 "$regressions"/* >"$build/fuzz/replay_$t.log" 2>&1 ||
      { tail -n 40 "$build/fuzz/replay_$t.log"; echo "== $t: a saved input fails"; failed=1; }
  fi
done

declare -A pid
for t in $targets; do
  work=$build/fuzz/corpus/$t
  artifacts=$build/fuzz/artifacts/$t
  rm -rf "$artifacts"
  mkdir -p "$work" "$artifacts"
  echo "== $t: fuzzing for ${seconds} s"
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$top/fuzz/corpus/$t" \
    >"$build/fuzz/fuzz_$t.log" 2>&1 &
  pid[$t]=$!
done

summary=()
for t in $targets; do
  status=0
  wait "${pid[$t]}" || status=$?
  log=$build/fuzz/fuzz_$t.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  summary+=("$(printf '%-13s %12s execs %8s execs/s  exit %s' "$t" "${execs:-?}" "${rate:-?}" "$status")")
  if [ "$status" -ne 0 ]; then
    failed=1
    tail -n 60 "$log"
    mkdir -p "$top/fuzz/regressions/$t"
    for a in "$build/fuzz/artifacts/$t"/*; do
      [ -e "$a" ] || continue
      cp "$a" "$top/fuzz/regressions/$t/"
      echo "== $t: kept $(basename "$a") in fuzz/regressions/$t/"
    done
  fi
done
echo
printf '%s\n' "${summary[@]}"
exit $failed
