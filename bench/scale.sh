#!/usr/bin/env bash
# Whether the cost of a run grows with the number of workers: the harness beside the threaded
# floor (bench/floor.c), in interleaved rounds, for RUNS_AT_ONCE runs of a stand-in solver
# sleeping SLEEP_MS, all started together (--jobs = runs), ROUNDS rounds each, and for
# QUICK_RUNS runs of the quick stand-in QUICK_JOBS at a time, QUICK_ROUNDS rounds (cheap, and
# where the two programs differ least). Prints wall times, the ratio to the floor (the median of
# the round-by-round ratios, since a shared machine slows both programs of a round alike), peak
# resident memory, and, where strace is installed, the futex calls per run of one more round
# under `strace -f -c`. Asserts nothing.
#
#   bench/scale.sh                    builds what it needs from the Release build in build/
#   BUILD_DIR=... RUNS_AT_ONCE="1000 2000" SLEEP_MS=1000 ROUNDS=5 \
#     QUICK_RUNS=1000 QUICK_JOBS=2 QUICK_ROUNDS=11 bench/scale.sh
set -euo pipefail

source "$(dirname "$0")/common.sh"
runs_at_once=${RUNS_AT_ONCE:-1000 2000}
sleep_ms=${SLEEP_MS:-1000}
quick_runs=${QUICK_RUNS:-1000}
quick_jobs=${QUICK_JOBS:-2}
rounds=${ROUNDS:-5}
quick_rounds=${QUICK_ROUNDS:-11}

build_targets bench_programs
stub=$build/bench/bench_stub_solver
floor=$build/bench/bench_floor
harness=$build/bench/bench_harness_at_root
stub_args=(x.txt 1 42 legacy)

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
echo "machine: $cpu, $(nproc) CPUs online, Linux $(uname -r), $(ldd --version | head -1)"
echo "open files: soft $(ulimit -Sn), hard $(ulimit -Hn); load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

# The futex calls per run of one run of a command under strace -f -c, or "-" without strace.
futex_per_run() {
  local runs=$1
  shift
  if ! command -v strace >/dev/null; then
    echo "-"
    return
  fi
  strace -f -c -o "$work/strace.out" "$@" >/dev/null 2>&1
  awk -v runs="$runs" '$NF == "futex" { calls = $4 } END { printf "%.2f", calls / runs }' \
    "$work/strace.out"
}

# measure.py's lines for the floor and the harness, as a table with the futex calls per run
# (the arguments), and the ratio of their times round by round.
report_rows=$(
  cat <<'PY'
import statistics
import sys

futex = {"floor": sys.argv[1], "harness": sys.argv[2]}
rows = [line.rstrip("\n").split("\t") for line in sys.stdin]
rounds = {row[0]: [float(seconds) for seconds in row[4].split(",")] for row in rows}
print("  %-8s %9s %9s %10s %10s" % ("", "median", "least", "peak RSS", "futex/run"))
for label, median, least, peak_kib, _ in rows:
    print("  %-8s %7.3f s %7.3f s %6.1f MiB %10s"
          % (label, float(median), float(least), int(peak_kib) / 1024, futex[label]))
ratios = [h / f for h, f in zip(rounds["harness"], rounds["floor"])]
print("  harness / floor: %.2fx, the median of the rounds (each round %.2fx to %.2fx)"
      % (statistics.median(ratios), min(ratios), max(ratios)))
PY
)

# One case: the floor and the harness, RUNS runs JOBS at a time, ROUNDS rounds, with the stub's
# environment in the variables that precede the call.
compare() {
  local title=$1 runs=$2 jobs=$3 rounds=$4
  local root=$work/root$runs
  [ -d "$root" ] || empty_instances "$root" "$runs"
  local floor_command=("$floor" "$jobs" "$runs" "$stub" "${stub_args[@]}")
  local harness_command=("$harness" "$root" --bin "$stub" --jobs "$jobs" --time-limit 1)
  echo
  echo "$title ($rounds interleaved rounds):"
  local futex_floor futex_harness
  futex_floor=$(futex_per_run "$runs" "${floor_command[@]}")
  futex_harness=$(futex_per_run "$runs" "${harness_command[@]}")
  python3 "$here/measure.py" "$rounds" "floor" -- "${floor_command[@]}" \
    --- "harness" -- "${harness_command[@]}" |
    python3 -c "$report_rows" "$futex_floor" "$futex_harness"
}

for runs in $runs_at_once; do
  STUB_SLEEP_MS=$sleep_ms compare "$runs runs at once (--jobs $runs) of a stub sleeping $sleep_ms ms" \
    "$runs" "$runs" "$rounds"
done
compare "$quick_runs runs of the quick stub, --jobs $quick_jobs" "$quick_runs" "$quick_jobs" \
  "$quick_rounds"
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
