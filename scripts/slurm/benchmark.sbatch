#!/usr/bin/env bash
# Runs the harness inside this job's allocation, one solver run per job step, as many at a time
# as the job has tasks. Submit it from the harness's checkout (a shared file system), with the
# harness's options after the script:
#
#   sbatch -n 32 --time=12:00:00 scripts/slurm/benchmark.sbatch --groups ALL_BKS --time-limit 300
#
#   SORVIK_HARNESS  the harness, relative to the submit directory unless absolute
#                   (default: build/benchmark_sorvik)
#   SORVIK_JOURNAL  the run journal; a new runs/slurm-<job id>.jsonl in the submit directory
#                   unless set, e.g. with SORVIK_RESUME=1 to continue an earlier job's journal
#   SORVIK_SOLVER, SORVIK_SLURM_CPUS  read by the wrapper, see scripts/slurm/solver-step
#
#SBATCH --job-name=sorvik
#SBATCH --output=slurm-%j.out
set -euo pipefail

fail() {
  echo "benchmark.sbatch: $*" >&2
  exit 2
}

if [ -z "${SLURM_JOB_ID:-}" ]; then
  fail "not inside a Slurm job; submit it with sbatch (or run it under salloc)"
fi
# sbatch runs a copy of this script from the spool directory; the checkout is where it was
# submitted from.
checkout=${SLURM_SUBMIT_DIR:-$PWD}
cd "$checkout"

harness=${SORVIK_HARNESS:-build/benchmark_sorvik}
wrapper=$checkout/scripts/slurm/solver-step
if [ ! -x "$harness" ]; then
  fail "harness not found or not executable: $harness (in $checkout; build it, or set SORVIK_HARNESS)"
fi
if [ ! -x "$wrapper" ]; then
  fail "wrapper not found: $wrapper (submit from the harness's checkout)"
fi

# One worker per task of the allocation. SLURM_NTASKS is set only when tasks were asked for
# with -n; SLURM_TASKS_PER_NODE always is, as "2(x3),1" for 2+2+2+1.
count_tasks() {
  if [ -n "${SLURM_NTASKS:-}" ]; then
    echo "$SLURM_NTASKS"
    return
  fi
  local total=0 part tasks repeat
  IFS=, read -ra parts <<<"${SLURM_TASKS_PER_NODE:-1}"
  for part in "${parts[@]}"; do
    tasks=${part%%(*}
    repeat=1
    if [[ $part =~ \(x([0-9]+)\) ]]; then
      repeat=${BASH_REMATCH[1]}
    fi
    total=$((total + tasks * repeat))
  done
  echo "$total"
}
jobs=$(count_tasks)

if [ -z "${SORVIK_JOURNAL:-}" ]; then
  mkdir -p runs
  export SORVIK_JOURNAL=$checkout/runs/slurm-$SLURM_JOB_ID.jsonl
fi

# The wrapper's own checks run here once, so that a missing solver or a bad setting is told in
# the job's output instead of failing every run with "solver exited with code 2". They run where
# the harness runs solvers, its project root, as the build folder's cache records it.
root=$(sed -n 's/^SORVIK_PROJECT_ROOT:[A-Z]*=//p' "$(dirname "$harness")/CMakeCache.txt" 2>/dev/null || true)
(cd "${root:-$checkout}" && "$wrapper" --check)

# The user's options come last: the harness takes the last value of an option given twice.
exec "$harness" --jobs "$jobs" --bin "$wrapper" "$@"
