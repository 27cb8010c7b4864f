#!/usr/bin/env bash
# Every benchmark of the harness, one after the other, on the Release build in build/. Prints
# figures only; nothing here passes or fails.
#
#   bash bench/run.sh           (ROUNDS, RUNS, BYTES and BUILD_DIR are passed on)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build=${BUILD_DIR:-$top/build}

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
echo "== instance discovery and selection"
bash "$here/instances.sh" "$build"
echo
echo "== solver runs"
BUILD_DIR=$build bash "$here/solver_runs.sh"
echo
echo "== run journal"
BUILD_DIR=$build bash "$here/journal.sh"
echo "== reading a journal back: resuming and sorvik_report"
BUILD_DIR=$build bash "$here/journal_read.sh"
echo "== checking a solution (SORVIK_VERIFY)"
BUILD_DIR=$build bash "$here/check.sh"
echo
echo "== sorvik_report over a journal of a million runs"
BUILD_DIR=$build bash "$here/report_summary.sh"
echo "== many workers at once"
BUILD_DIR=$build bash "$here/many_workers.sh"
echo
echo "== the cost of a run at many workers, beside the threaded floor"
BUILD_DIR=$build bash "$here/scale.sh"
echo
echo "== pinned and unpinned solvers, as many as logical CPUs"
BUILD_DIR=$build bash "$here/pinning.sh"
