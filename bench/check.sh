#!/usr/bin/env bash
# What SORVIK_VERIFY costs a run: the reference solver solves a large instance once, then the
# check of its solution is timed in process (bench_check). Prints figures; asserts nothing.
#
#   bench/check.sh                         LC1_10_1 (1000 tasks), 5 s, from the Release build
#   INSTANCE=LR1_10_1 TIME_LIMIT=10 ROUNDS=2000 BUILD_DIR=... bench/check.sh
set -euo pipefail

source "$(dirname "$0")/common.sh"
instance=$top/instances/${INSTANCE:-LC1_10_1}.txt
time_limit=${TIME_LIMIT:-5}
rounds=${ROUNDS:-1000}

build_targets bench_check dravon
solver=$top/target/release/dravon
"$solver" "$instance" "$time_limit" 42 legacy >"$work/output.txt" 2>/dev/null

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
echo "machine: $cpu, $(nproc) CPUs online, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "the reference solver's output after $time_limit s: $(wc -c <"$work/output.txt") bytes," \
  "$(grep -c '^Vehicles:' "$work/output.txt") pairs printed"
"$build/bench/bench_check" "$instance" "$work/output.txt" "$rounds"
