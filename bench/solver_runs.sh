#!/usr/bin/env bash
# What the harness costs next to the system calls alone: many short solver runs, and one run
# whose solver floods both output streams. Prints figures; asserts nothing.
#
#   bench/solver_runs.sh              builds what it needs from the Release build in build/
#   BUILD_DIR=... RUNS=1000 JOBS=2 BYTES=1073741824 ROUNDS=5 bench/solver_runs.sh
set -euo pipefail

source "$(dirname "$0")/common.sh"
runs=${RUNS:-1000}
jobs=${JOBS:-2}
bytes=${BYTES:-1073741824}
rounds=${ROUNDS:-5}

build_targets bench_programs
stub=$build/bench/bench_stub_solver
floor=$build/bench/bench_floor
for n in "$runs" 1; do
  empty_instances "$work/root$n" "$n"
done

harness_label="harness"
harness() { echo "$build/bench/bench_harness_at_root $work/root$2 --bin $stub --jobs $1 --time-limit 1"; }
stub_args=(x.txt 1 42 legacy)

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
echo "machine: $cpu, $(nproc) CPUs online, Linux $(uname -r), $(ldd --version | head -1)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo

groups=(
  "floor" -- "$floor" "$jobs" "$runs" "$stub" "${stub_args[@]}"
  --- "$harness_label" -- $(harness "$jobs" "$runs")
  --- "xargs -P $jobs" -- sh -c "seq $runs | xargs -P $jobs -I{} '$stub' inst{}.txt 1 42 legacy >/dev/null 2>&1"
)
if command -v parallel >/dev/null; then
  groups+=(--- "GNU parallel -j $jobs" -- sh -c "seq $runs | parallel -j $jobs '$stub' inst{}.txt 1 42 legacy >/dev/null 2>&1")
fi
echo "$runs runs of the stub, $jobs at a time ($rounds interleaved rounds; median, least):"
python3 "$here/measure.py" "$rounds" "${groups[@]}" | awk -F'\t' '
  NR == 1 { floor = $2; floor_least = $3 }
  { printf "  %-24s %7.3f s %5.2fx   %7.3f s %5.2fx\n", $1, $2, $2 / floor, $3, $3 / floor_least }'
command -v parallel >/dev/null || echo "  GNU parallel: not installed"
echo

echo "one run, $bytes bytes on each stream, interleaved ($rounds rounds; median, least):"
STUB_STREAM_BYTES=$bytes python3 "$here/measure.py" "$rounds" \
  "floor" -- "$floor" 1 1 "$stub" "${stub_args[@]}" \
  --- "$harness_label" -- $(harness 1 1) |
  awk -F'\t' -v bytes="$bytes" '
    NR == 1 { floor = 2 * bytes / $2; floor_best = 2 * bytes / $3 }
    { rate = 2 * bytes / $2; best = 2 * bytes / $3
      printf "  %-24s %5.2f GB/s %5.2fx   %5.2f GB/s %5.2fx   peak RSS %5.1f MiB\n",
             $1, rate / 1e9, rate / floor, best / 1e9, best / floor_best, $4 / 1024 }'
echo

# A solver that never ends its line: every byte goes through the line scanner.
line_bytes=$((bytes / 8))
echo "one run, $line_bytes bytes on each stream as a single line without a line break:"
STUB_STREAM_BYTES=$line_bytes STUB_ONE_LINE=1 python3 "$here/measure.py" 1 \
  "$harness_label" -- $(harness 1 1) |
  awk -F'\t' -v bytes="$line_bytes" '
    { printf "  %-24s %5.2f GB/s   peak RSS %5.1f MiB\n", $1, 2 * bytes / $2 / 1e9, $4 / 1024 }'
