#!/usr/bin/env bash
# What pinning each solver to a CPU of its own does to the spread of run times: as many workers
# as logical CPUs, a stand-in that burns a fixed amount of CPU, and the same benchmark with
# SORVIK_PIN_CPUS=auto and without, in interleaved rounds. Prints figures; asserts nothing.
#
#   bench/pinning.sh                  builds what it needs from the Release build in build/
#   BUILD_DIR=... JOBS=15 WAVES=3 ROUNDS=5 BURN_STEPS=400000000 bench/pinning.sh
set -euo pipefail

source "$(dirname "$0")/common.sh"
jobs=${JOBS:-$(nproc)}
waves=${WAVES:-3}
rounds=${ROUNDS:-5}
runs=$((jobs * waves))

build_targets bench_programs
harness=$build/bench/bench_harness_at_root
empty_instances "$work/root" "$runs"
export BURN_STEPS=${BURN_STEPS:-400000000}

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
siblings=$(cat /sys/devices/system/cpu/cpu0/topology/thread_siblings_list 2>/dev/null || echo "?")
echo "machine: $cpu, $(nproc) CPUs online (cpu0 shares its core with: $siblings), Linux $(uname -r)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo

for ((round = 1; round <= rounds; round++)); do
  for mode in unpinned pinned; do
    setting=""
    [ "$mode" = pinned ] && setting=auto
    SORVIK_PIN_CPUS=$setting SORVIK_JOURNAL=$work/$mode.jsonl "$harness" "$work/root" \
      --bin "$build/bench/bench_burn_solver" --jobs "$jobs" --time-limit 1 >/dev/null
  done
done

echo "$runs runs per benchmark ($jobs workers, $waves runs each), $rounds rounds of each mode,"
echo "the same fixed work per run; wall time in seconds:"
python3 - "$work/unpinned.jsonl" "$work/pinned.jsonl" <<'PYTHON'
import json
import statistics
import sys

print(f"  {'':9} {'runs':>5} {'median':>7} {'mean':>7} {'p10':>7} {'p90':>7} {'max':>7}"
      f" {'stdev':>6} {'(p90-p10)/median':>17} {'CPU/wall':>9}")
for path in sys.argv[1:]:
    with open(path) as lines:
        runs = [r for r in map(json.loads, lines) if r["type"] == "run" and r["error"] is None]
    wall = sorted(r["runtime_s"] for r in runs)
    cpu = [r["cpu_user_s"] + r["cpu_system_s"] for r in runs]
    deciles = statistics.quantiles(wall, n=10, method="inclusive")
    median = statistics.median(wall)
    mode = path.rsplit("/", 1)[1].split(".")[0]
    print(f"  {mode:9} {len(wall):5} {median:7.3f} {statistics.mean(wall):7.3f}"
          f" {deciles[0]:7.3f} {deciles[-1]:7.3f} {wall[-1]:7.3f} {statistics.stdev(wall):6.3f}"
          f" {(deciles[-1] - deciles[0]) / median:16.1%} {sum(cpu) / sum(wall):9.3f}")
PYTHON
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
