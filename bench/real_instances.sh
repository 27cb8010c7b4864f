#!/usr/bin/env bash
# Discovery and selection over the bundled instances/ folder: the wall time of the whole program
# up to the point where it looks for the solver, which is absent on purpose, so nothing runs.
# `--help` stops before discovery and shows what start-up alone costs. Prints figures only.
#
#   bash bench/real_instances.sh [BUILD_DIR]     (default: build, configured for this tree)
#   RUNS=500 bash bench/real_instances.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
runs=${RUNS:-300}

# The project root is compiled in: a build made for another tree would list that tree's folder.
root=$(sed -n 's/^SORVIK_PROJECT_ROOT:[A-Z]*=//p' "$build/CMakeCache.txt")
if [ "$root" != "$top" ]; then
  echo "real_instances.sh: $build was configured for '$root', not $top" >&2
  exit 2
fi
if ! grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt"; then
  echo "note: $build is not a Release build; the figures will not be representative" >&2
fi
cmake --build "$build" --target benchmark_sorvik sorvik >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -I"$top/src" "$here/instances_bench.cpp" "$build/src/libsorvik.a" -pthread \
  -o "$work/bench"

echo "program: $build/benchmark_sorvik, root $top"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "in-process resolve_instances over instances/, 7 runs each:"
# Its case of 100 names wants lc101-lc200, which the published set does not have.
"$work/bench" "$top" | grep -v '^--instances (100 names)'
echo
python3 - "$build/benchmark_sorvik" "$runs" <<'PY'
import re
import statistics
import subprocess
import sys
import time

program, runs = sys.argv[1], int(sys.argv[2])
missing = b"[error] Binary '/nonexistent' does not exist. Build it first or pass --release.\n"
cases = [
    ("--help (no discovery)", ["--help"]),
    ("--groups ALL", ["--groups", "ALL"]),
    ("--groups LC1", ["--groups", "LC1"]),
    ("--instances lc101", ["--instances", "lc101"]),
]


def selected(args):
    """How many instances the selection holds, from one run of a solver that does nothing."""
    run = subprocess.run([program, *args, "--bin", "/bin/true", "--jobs", "2"],
                         capture_output=True, stdin=subprocess.DEVNULL)
    found = re.search(rb"^Running (\d+) instances", run.stdout, re.M)
    return found.group(1).decode() if found else "-"


def timed(args):
    """Wall seconds of one run, which must end at the missing solver (or after the help)."""
    help_only = args == ["--help"]
    command = [program, *args] if help_only else [program, *args, "--bin", "/nonexistent"]
    start = time.perf_counter()
    run = subprocess.run(command, capture_output=True, stdin=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if (run.returncode, run.stderr) != ((0, b"") if help_only else (2, missing)):
        sys.exit(f"unexpected end of {command}: status {run.returncode}, {run.stderr!r}")
    return elapsed


times = {label: [] for label, _ in cases}
# Interleaved, so that a busy moment of the machine falls on every case alike.
for _ in range(runs):
    for label, args in cases:
        times[label].append(timed(args))
print(f"{runs} runs each, wall time in ms (best / median / 90th percentile):")
for label, args in cases:
    values = sorted(times[label])
    count = "-" if args == ["--help"] else selected(args)
    print(f"  {label:<24} selected {count:>4}   {values[0] * 1e3:6.2f} / "
          f"{statistics.median(values) * 1e3:6.2f} / {values[int(len(values) * 0.9)] * 1e3:6.2f}")
PY
