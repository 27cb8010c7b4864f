#!/usr/bin/env bash
# Builds the harness and the reference solver, then runs a real benchmark: the nine lc1
# instances of the 100-task set, 10 seconds each, two at a time (about a minute on 2 cores).
# Extra arguments go to the harness, e.g. --groups ALL_BKS or --time-limit 30.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target benchmark_sorvik dravon
exec build/benchmark_sorvik --groups 'lc1??' --time-limit 10 "$@"
