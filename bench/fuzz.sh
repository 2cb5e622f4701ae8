#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for SECONDS on the machine's cores, each from
# its seed corpus in fuzz/corpus/NAME; prints each target's executions, speed and findings.
# Findings (crash-, leak-, timeout-, oom- files) are kept in build/fuzz/findings/NAME; the exit
# status is 1 when there is any.
# Usage: bench/fuzz.sh SECONDS [TARGET...]   (JOBS=N: cores to use, nproc by default)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:?usage: bench/fuzz.sh SECONDS [TARGET...]}
shift
jobs=${JOBS:-$(nproc)}
build=$root/build/fuzz

cmake --preset fuzz -S "$root" >/dev/null
cmake --build --preset fuzz -j "$jobs" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi
# Cores beyond one per target become extra workers on the same corpus.
workers=$((jobs / ${#targets[@]}))
[ "$workers" -ge 1 ] || workers=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One worker: a libFuzzer process growing the target's fresh corpus from the seeds.
run_worker() {
  local name=$1 worker=$2 findings=$build/findings/$1
  mkdir -p "$findings" "$work/$name/corpus"
  # A slow input is a finding too: no single input should take long.
  "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" \
    "$work/$name/corpus" "$root/fuzz/corpus/$name" >"$work/$name/log.$worker" 2>&1 || true
}

running=0
for name in "${targets[@]}"; do
  [ -x "$build/fuzz/${name}_fuzz" ] || { echo "no fuzz target $name"; exit 2; }
  rm -rf "$build/findings/$name"
  for ((w = 1; w <= workers; w++)); do
    if [ "$running" -ge "$jobs" ]; then
      wait -n
      running=$((running - 1))
    fi
    run_worker "$name" "$w" &
    running=$((running + 1))
  done
done
wait

status=0
printf '%-10s %12s %10s %8s  %s\n' target executions execs/s corpus findings
for name in "${targets[@]}"; do
  execs=0 speed=0
  for log in "$work/$name"/log.*; do
    e=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
    s=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n1)
    execs=$((execs + ${e:-0}))
    speed=$((speed + ${s:-0}))
  done
  units=$(find "$work/$name/corpus" -type f | wc -l)
  found=$(find "$build/findings/$name" -type f | sort)
  if [ -n "$found" ]; then
    status=1
    printf '%-10s %12d %10d %8d  %d\n' "$name" "$execs" "$speed" "$units" "$(echo "$found" | wc -l)"
    # The sanitizer's or the check's own words, then how to run each finding again.
    grep -h -E '^(SUMMARY|==[0-9]+==ERROR|[a-z_]+_fuzz:)|runtime error' "$work/$name"/log.* |
      sort -u | head -n6 | sed 's/^/    /'
    for f in $found; do echo "    again: $build/fuzz/${name}_fuzz $f"; done
  else
    printf '%-10s %12d %10d %8d  none\n' "$name" "$execs" "$speed" "$units"
  fi
done
exit $status
