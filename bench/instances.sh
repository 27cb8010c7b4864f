#!/bin/sh
# Instance discovery and selection over a generated tree of 100,000 instance files.
#
#   bench/instances.sh [BUILD_DIR]      (default: build, already configured as Release)
#
# Prints in-process figures for discovery and each kind of selection, then the wall time of
# the whole program up to the point where it looks for the solver (start-up, option parsing,
# discovery and selection; the solver is absent on purpose, so nothing runs).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build_dir=${1:-$source_dir/build}
count=100000

cmake --build "$build_dir" --target bench_instances bench_harness_at_root >/dev/null
scratch=$(mktemp -d "${TMPDIR:-/tmp}/sorvik-bench-instances.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

python3 - "$scratch/instances" "$count" <<'PY'
import os, sys
directory, count = sys.argv[1], int(sys.argv[2])
os.makedirs(directory)
groups = ["LC1", "LC2", "LR1", "LR2", "LRC1", "LRC2"]
sizes = [2, 4, 6, 8, 10]
names = [f"{family}{n}.txt" for family in ("lc", "lr", "lrc") for n in range(101, 201)]
i = 0
while len(names) < count:
    group = groups[i % 6]
    # Both spellings of the group word occur in real trees.
    word = group if (i // 30) % 2 == 0 else group.lower()
    names.append(f"{word}_{sizes[(i // 6) % 5]}_{i // 30 + 1}.txt")
    i += 1
# Files that sit beside the instances and are skipped.
names += ["bks_all.txt", "bks.txt", "result_1.txt", "test_small.txt", "README.md"]
for name in names:
    open(os.path.join(directory, name), "wb").close()
PY

echo "instance tree: $count instance files (+5 skipped) in $scratch/instances"
echo "in-process resolve_instances, 7 runs each:"
"$build_dir/bench/bench_instances" "$scratch"

echo "whole program until the missing solver is reported, best of 5 (wall seconds):"
set -f  # the pattern below is an argument, not a glob for the shell
for args in "--groups ALL" "--groups *_8_*" "--instances lc101 lr150"; do
  best=
  for _ in 1 2 3 4 5; do
    start=$(date +%s%N)
    # The missing solver ends it with status 2; that is the point at which we stop the clock.
    # shellcheck disable=SC2086
    "$build_dir/bench/bench_harness_at_root" "$scratch" $args >/dev/null 2>"$scratch/stderr" || true
    end=$(date +%s%N)
    elapsed=$((end - start))
    if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
  done
  grep -q "does not exist" "$scratch/stderr" || { cat "$scratch/stderr"; exit 1; }
  printf '  %-28s %d.%03d s\n' "$args" $((best / 1000000000)) $(((best / 1000000) % 1000))
done
