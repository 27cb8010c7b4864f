#!/usr/bin/env bash
# The Slurm test: tests/slurm/slurm_test.py on a one-node cluster of its own, with the harness of
# the given build folder. Says "skipped: ..." and exits 0 where no cluster can be started.
#
#   tests/slurm/run.sh BUILD_DIR
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
echo "Slurm test (tests/slurm/run.sh $1)"
exec bash "$here/cluster.sh" env SORVIK_TEST_BUILD="$build" SORVIK_TEST_CHECKOUT="$(cd "$here/../.." && pwd)" \
  python3 "$here/slurm_test.py" -v
