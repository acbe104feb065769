#!/usr/bin/env bash
# Runs one fuzz target: run_target.sh TARGET SEEDS SECONDS WORKDIR [fresh]. New inputs go to
# WORKDIR/corpus, never into the seeds in the repository, and a later run starts from them too;
# with "fresh" it starts from the seeds alone, as the test suite does, so that a target whose
# inputs are slow (a whole machine each) takes the seconds it is given however often it has run. A
# finding is kept in WORKDIR as crash-*, timeout-*, leak-* or oom-*. Prints the inputs tried and
# the findings; fails on any finding.
set -uo pipefail
target=$1 seeds=$2 seconds=$3 work=$4 fresh=${5:-}
[ "$fresh" = fresh ] && rm -rf "$work/corpus"
mkdir -p "$work/corpus"
rm -f "$work"/crash-* "$work"/timeout-* "$work"/leak-* "$work"/oom-*
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus" "$seeds" >"$work/log" 2>&1
status=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
findings=$(find "$work" -maxdepth 1 \( -name 'crash-*' -o -name 'timeout-*' -o -name 'leak-*' -o -name 'oom-*' \) | wc -l)
echo "$(basename "$target"): ${runs:-0} inputs tried in ${seconds} s, $findings finding(s)"
if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
  tail -40 "$work/log"
  find "$work" -maxdepth 1 \( -name 'crash-*' -o -name 'timeout-*' -o -name 'leak-*' -o -name 'oom-*' \)
  exit 1
fi
