#!/usr/bin/env bash
# What running each solver run as a Slurm job step costs: on a one-node cluster of its own
# (tests/slurm/cluster.sh, needs root and the Slurm packages), inside a one-task allocation,
# times 50 runs of a stand-in solver that only prints its result, started directly, as a bare
# srun step, and through scripts/slurm/solver-step; then the harness over 50 instances, one at a
# time, with the stand-in as --bin and with the wrapper. Prints figures, checks nothing.
#
#   bash bench/slurm_overhead.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)

if [ -z "${SORVIK_SLURM_WORK:-}" ]; then
  exec nice -n 19 bash tests/slurm/cluster.sh bash "$0" "$build"
fi

solver=$SORVIK_SLURM_WORK/stand-in
printf '#!/bin/sh\necho "Vehicles: 10"\necho "Distance: 828.94"\n' >"$solver"
chmod +x "$solver"

exec salloc --quiet -n 1 env SORVIK_SOLVER="$solver" python3 - "$build" "$solver" <<'EOF'
import os
import statistics
import subprocess
import sys
import time

build, solver = sys.argv[1], sys.argv[2]
root = os.getcwd()
wrapper = os.path.join(root, "scripts", "slurm", "solver-step")
args = [os.path.join(root, "instances", "lc101.txt"), "1", "42", "legacy"]
runs = 50
env = dict(os.environ, GES_THREADS="1")
srun = ["srun", "--exclusive", "--nodes=1", "--ntasks=1", "--cpus-per-task=1", "--input=none",
        "--mpi=none", "--quiet", solver]


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


print(f"{runs} runs each, one at a time, in a one-task allocation of a one-node cluster")
print(f"{'how':<28} {'median ms':>10} {'mean ms':>8} {'min ms':>7} {'max ms':>7}")
medians = {}
for name, command in [("stand-in, direct", [solver, *args]),
                      ("bare srun step", [*srun, *args]),
                      ("scripts/slurm/solver-step", [wrapper, *args])]:
    times = [timed(command) * 1000 for _ in range(runs)]
    medians[name] = statistics.median(times)
    print(f"{name:<28} {medians[name]:>10.1f} {statistics.mean(times):>8.1f} "
          f"{min(times):>7.1f} {max(times):>7.1f}")
print(f"wrapper over direct: +{medians['scripts/slurm/solver-step'] - medians['stand-in, direct']:.1f} ms"
      f" per run; over a bare srun step: "
      f"+{medians['scripts/slurm/solver-step'] - medians['bare srun step']:.1f} ms")

names = sorted(name[:-4] for name in os.listdir(os.path.join(root, "instances"))
               if name.endswith(".txt") and name != "bks_all.txt")[:runs]
harness = os.path.join(build, "benchmark_sorvik")
print(f"\nthe harness over {len(names)} instances, --jobs 1 (wall time of the whole program)")
for name, binary in [("--bin stand-in", solver), ("--bin solver-step", wrapper)]:
    start = time.perf_counter()
    run = subprocess.run([harness, "--instances", *names, "--jobs", "1", "--bin", binary],
                         env=env, capture_output=True, text=True, stdin=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    failed = [line for line in run.stdout.splitlines() if line.startswith("Summary:")]
    print(f"{name:<28} {seconds:>7.2f} s, {seconds / len(names) * 1000:.1f} ms per run, "
          f"exit {run.returncode}, {failed[0] if failed else 'no summary'}")
EOF
