#!/usr/bin/env bash
# Runs every fuzzer in the given folder for the given number of seconds, all
# at once, each on a scratch copy of its seed corpus; fails if any finds a crash.
set -uo pipefail
dir=$1
seconds=$2
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
shopt -s nullglob
fuzzers=("$dir"/fuzz_*)
if [ ${#fuzzers[@]} -eq 0 ]; then echo "no fuzzers built"; exit 0; fi
pids=()
for f in "${fuzzers[@]}"; do
  [ -x "$f" ] || continue
  name=$(basename "$f"); stem=${name#fuzz_}
  work="$dir/work-$stem"; rm -rf "$work"; mkdir -p "$work/corpus" "$work/artifacts"
  if [ -d "$src/fuzz/corpus/$stem" ]; then cp -r "$src/fuzz/corpus/$stem/." "$work/corpus/"; fi
  ( "$f" -max_total_time="$seconds" -print_final_stats=0 -artifact_prefix="$work/artifacts/" "$work/corpus" \
      > "$work/log.txt" 2>&1; echo $? > "$work/rc" ) &
  pids+=($!)
done
wait "${pids[@]}"
fail=0
for f in "${fuzzers[@]}"; do
  name=$(basename "$f"); stem=${name#fuzz_}; work="$dir/work-$stem"
  rc=$(cat "$work/rc" 2>/dev/null || echo 1)
  runs=$(grep -o 'Done [0-9]* runs' "$work/log.txt" | tail -1)
  if [ "$rc" != 0 ]; then echo "FAIL $name (exit $rc)"; tail -40 "$work/log.txt"; fail=1; else echo "ok   $name: $runs"; fi
done
exit $fail
