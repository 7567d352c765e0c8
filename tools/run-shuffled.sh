#!/usr/bin/env bash
# Runs every GoogleTest executable of a build once as a whole, its tests in a
# random order, so that a test which passes only after (or before) another
# shows. CTest runs each test case in a process of its own and cannot see it.
#   tools/run-shuffled.sh <build folder> [parallel runs]
# A failure prints the executable and the seed; repeat it with
#   <executable> --gtest_shuffle --gtest_random_seed=<seed>
set -u
build=${1:?usage: run-shuffled.sh <build folder> [parallel runs]}
par=${2:-8}
# One seed for every executable, printed; ZLV_SHUFFLE_SEED repeats a run.
seed=${ZLV_SHUFFLE_SEED:-$((RANDOM % 99999 + 1))}
build=$(cd "$build" && pwd) || exit 1
log=$build/tests/shuffled
rm -rf "$log" && mkdir -p "$log" || exit 1
# The executables CTest knows (a stale one left in the folder is not run).
mapfile -t exes < <(ctest --test-dir "$build" --show-only=json-v1 | python3 -c '
import json, sys, os
seen = []
for t in json.load(sys.stdin)["tests"]:
    cmd = t.get("command") or []
    if len(cmd) > 1 and os.path.basename(cmd[0]).startswith("test_") and cmd[1].startswith("--gtest_filter"):
        if cmd[0] not in seen:
            seen.append(cmd[0])
print("\n".join(seen))')
if ((${#exes[@]} == 0)); then
  echo "run-shuffled: no GoogleTest executable in $build" >&2
  exit 1
fi

# The tests run in the folder CTest runs them in.
run_one() {
  local exe=$1 log=$2 seed=$3 name
  name=$(basename "$exe")
  if (cd "$(dirname "$exe")" && "$exe" --gtest_shuffle --gtest_random_seed="$seed") >"$log/$name.log" 2>&1; then
    echo "ok     $name"
  else
    echo "FAILED $name: $log/$name.log"
    grep -E '^\[  FAILED  \] [^ ]+\.' "$log/$name.log" | sort -u | sed 's/^/    /'
  fi
}
export -f run_one
printf '%s\n' "${exes[@]}" | xargs -P "$par" -I{} bash -c 'run_one "$1" "$2" "$3"' _ {} "$log" "$seed" | tee "$log/summary"
failed=$(grep -c '^FAILED' "$log/summary")
echo "shuffled runs (seed $seed): ${#exes[@]} executables, $failed failed"
((failed == 0)) || echo "repeat one with: <executable> --gtest_shuffle --gtest_random_seed=$seed"
((failed == 0))
