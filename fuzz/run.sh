#!/usr/bin/env bash
# Builds the fuzz targets (preset linux-fuzz, clang) and runs each for a while with its seed
# corpus and its regression inputs, then prints the executions per target.
#
#   fuzz/run.sh [seconds per target, default 600] [target ...]
#
# New inputs go to build/linux-fuzz/corpus/<target> (not committed); a finding is written to
# build/linux-fuzz/findings/<target>/ and ends that target's run with a non-zero status. Keep
# every input that once found a fault in fuzz/regressions/<target>/: the unit tests run them.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(text json_escape manifest window_placement command_line server_address dispatcher hand_over_line desktop_exec)
fi

cmake --preset linux-fuzz >/dev/null
cmake --build --preset linux-fuzz -j "${TAVI_BUILD_JOBS:-6}" >/dev/null

build=build/linux-fuzz
failed=0
report=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  inputs=("$corpus" "fuzz/corpus/$target")
  [[ -d "fuzz/regressions/$target" ]] && inputs+=("fuzz/regressions/$target")
  log="$build/fuzz-$target.log"
  status=0
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$findings/" "${inputs[@]}" >"$log" 2>&1 || status=$?
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
  runs=${runs:-0}
  if ((status != 0)); then
    failed=1
    report+=("$(printf '%-18s %12s executions  FINDING (see %s and %s)' "$target" "$runs" "$log" "$findings")")
  else
    report+=("$(printf '%-18s %12s executions  no finding' "$target" "$runs")")
  fi
done

echo "fuzz run: ${seconds}s per target"
printf '%s\n' "${report[@]}"
exit "$failed"
