#!/usr/bin/env bash
# Checks that the tree keeps its one layout, then builds everything twice, plainly and under
# AddressSanitizer + UndefinedBehaviorSanitizer, and runs the whole test suite in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every C and C++ file of the tree, as git knows it, in the layout of .clang-format.
git ls-files '*.c' '*.cpp' '*.h' | grep -v '/data/' | xargs clang-format-14 --dry-run -Werror
echo "format: every C and C++ file follows .clang-format"

build_and_test() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DBUILD_TESTING=ON "$@"
  cmake --build "$dir"
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
}

build_and_test build -DCMAKE_BUILD_TYPE=Release
# Once, not per build: it tests the Slurm scripts around the harness, not the harness's build.
bash tests/slurm/run.sh build
# The sanitized solver stays in its build folder: the one below the project root is the fast one
# that benchmarks use.
build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DSORVIK_SANITIZE=ON -DSORVIK_INSTALL_SOLVER=OFF
