#!/usr/bin/env bash
# Checks that the tree keeps its one layout, then builds everything twice, plainly and under
# AddressSanitizer + UndefinedBehaviorSanitizer, and runs the whole test suite in both builds.
# Then, with clang: the tests that start threads and processes under ThreadSanitizer, and each
# fuzz target for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every C and C++ file of the tree, as git knows it, in the layout of .clang-format.
git ls-files '*.c' '*.cpp' '*.h' | grep -v '/data/' | xargs clang-format-14 --dry-run -Werror
echo "format: every C and C++ file follows .clang-format"

build_and_test() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DBUILD_TESTING=ON -DSORVIK_WERROR=ON "$@"
  cmake --build "$dir"
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
}

build_and_test build -DCMAKE_BUILD_TYPE=Release
# Once, not per build: it tests the Slurm scripts around the harness, not the harness's build.
bash tests/slurm/run.sh build
# The sanitized solver stays in its build folder: the one below the project root is the fast one
# that benchmarks use.
build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DSORVIK_SANITIZE=ON -DSORVIK_INSTALL_SOLVER=OFF

# ThreadSanitizer excludes AddressSanitizer, hence a build of its own; it runs the tests where
# threads, processes and signals meet: the worker pool, one solver run, the process primitives,
# stopping, an output given up on from another thread, the journal file, pinning, whole
# benchmarks, and the program end to end.
tsan_tests='^(WorkerPool|PoolWithSolverTest|RunSolverTest|CapturedChild|StartCaptured'
tsan_tests+='|StartInheriting|BenchmarkTest|MixedBenchmarkTest|Interruption|ProcessGroups|WatchChild'
tsan_tests+='|FdStreamBuf|JournalFile|WaitChild|ThreadPin|CpuLeases)\.'
tsan_tests+='|^(program_test|stop_test|journal_test|measuring_test|verify_test)$'
cmake -S . -B build-tsan -G Ninja -DBUILD_TESTING=ON -DSORVIK_WERROR=ON -DCMAKE_BUILD_TYPE=Debug -DSORVIK_TSAN=ON \
  -DSORVIK_INSTALL_SOLVER=OFF -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
cmake --build build-tsan
ctest --test-dir build-tsan --output-on-failure -j "$(nproc)" --no-tests=error -R "$tsan_tests"

# Long enough to replay the seeds and catch a plain regression; the long runs are fuzz/run.sh's.
bash fuzz/run.sh 15
