#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz (or $FUZZ_BUILD_DIR)
# and runs each for FUZZ_SECONDS (default 60) under ASan and UBSan, starting
# from its seed corpus in fuzz/corpus/<target>. The saved crashing inputs in
# fuzz/regressions/<target> are replayed first. Any crash, hang, leak or
# memory blow-up fails; its input is copied to fuzz/regressions/<target>/ to
# be kept. The last line per target gives its executions and executions/s.
#   FUZZ_TARGETS="cmdline eep_file" FUZZ_SECONDS=10 scripts/fuzz.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$top/build-fuzz}
seconds=${FUZZ_SECONDS:-60}
targets=${FUZZ_TARGETS:-cmdline mac_entry eep_file machine_file}
bash "$top/scripts/deps.sh"
cmake -S "$top/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
for t in $targets; do
  cmake --build "$build" -j"$(nproc)" --target "fuzz_$t"
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The command-line seeds name the example EEP files relative to the top.
cd "$top"
summary=()
failed=0
for t in $targets; do
  bin=$build/fuzz_$t
  regressions=$top/fuzz/regressions/$t
  if compgen -G "$regressions/*" >/dev/null; then
    echo "== $t: replaying $(ls "$regressions" | wc -l) saved inputs"
    "$bin" -timeout=10 -rss_limit_mb=2048 "$regressions"/* || { echo "== $t: a saved input fails"; failed=1; continue; }
  fi
  work=$build/corpus/$t
  artifacts=$build/artifacts/$t
  mkdir -p "$work" "$artifacts"
  log=$build/fuzz_$t.log
  echo "== $t: fuzzing for ${seconds} s"
  set +e
  "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$top/fuzz/corpus/$t" >"$log" 2>&1
  status=$?
  set -e
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  summary+=("$(printf '%-13s %12s execs %8s execs/s  exit %s' "$t" "${execs:-?}" "${rate:-?}" "$status")")
  if [ "$status" -ne 0 ]; then
    failed=1
    tail -n 60 "$log"
    mkdir -p "$regressions"
    for a in "$artifacts"/*; do
      [ -e "$a" ] || continue
      cp "$a" "$regressions/"
      echo "== $t: kept $(basename "$a") in fuzz/regressions/$t/"
    done
  fi
done
echo
printf '%s\n' "${summary[@]}"
exit $failed
