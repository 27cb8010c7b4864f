#!/usr/bin/env bash
# What the run journal costs: many short runs of the stub solver without a journal, with one,
# and resumed entirely from one; and how often the journal is flushed to disk. Prints figures;
# asserts nothing.
#
#   bench/journal.sh                  builds what it needs from the Release build in build/
#   BUILD_DIR=... RUNS=1000 JOBS=2 ROUNDS=7 bench/journal.sh
set -euo pipefail

source "$(dirname "$0")/common.sh"
runs=${RUNS:-1000}
jobs=${JOBS:-2}
rounds=${ROUNDS:-7}

build_targets bench_programs
stub=$build/bench/bench_stub_solver
harness=$build/bench/bench_harness_at_root
empty_instances "$work/root" "$runs"
options=(--bin "$stub" --jobs "$jobs" --time-limit 1)

# A journal holding every run once, for the resumed case to start from afresh each round.
SORVIK_JOURNAL=$work/full.jsonl "$harness" "$work/root" "${options[@]}" >/dev/null

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
echo "machine: $cpu, $(nproc) CPUs online, Linux $(uname -r)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo

# Every command starts through env, so that only the setting differs.
echo "$runs runs of the stub, $jobs at a time ($rounds interleaved rounds; median, least):"
python3 "$here/measure.py" "$rounds" \
  "no journal" -- env SORVIK_JOURNAL= "$harness" "$work/root" "${options[@]}" \
  --- "journal" -- env SORVIK_JOURNAL="$work/appended.jsonl" "$harness" "$work/root" "${options[@]}" \
  --- "all $runs resumed" -- sh -c "cp '$work/full.jsonl' '$work/resumed.jsonl' &&
      exec env SORVIK_JOURNAL='$work/resumed.jsonl' SORVIK_RESUME=1 '$harness' '$work/root' \
      ${options[*]}" |
  awk -F'\t' '
    NR == 1 { base = $2; base_least = $3 }
    { printf "  %-20s %7.3f s %+6.1f%%   %7.3f s %+6.1f%%   peak RSS %5.1f MiB\n",
             $1, $2, 100 * ($2 / base - 1), $3, 100 * ($3 / base_least - 1), $4 / 1024 }'
echo "  journal size after one benchmark: $(stat -c %s "$work/full.jsonl") bytes," \
  "$(wc -l <"$work/full.jsonl") lines"
echo

echo "the journal alone, in process:"
"$build/bench/bench_journal" "$work/in-process" "$runs" "$rounds"
echo

# Tracing slows the benchmark down (every process start stops at the tracer), so its time is
# shown too: one flush is due per 10 s of it, plus the one at the end.
if command -v strace >/dev/null; then
  start=$EPOCHREALTIME
  SORVIK_JOURNAL=$work/traced.jsonl strace -f -qq --seccomp-bpf -e trace=fsync,fdatasync \
    -o "$work/trace" "$harness" "$work/root" "${options[@]}" >/dev/null
  took=$(awk -v start="$start" -v end="$EPOCHREALTIME" 'BEGIN { printf "%.1f", end - start }')
  echo "fsync calls during $runs journaled runs under strace: $(grep -c '^[0-9]* *f.*sync(' "$work/trace")" \
    "(the traced benchmark took $took s)"
else
  echo "fsync calls: strace not installed"
fi
