#!/usr/bin/env bash
# Builds the fuzz targets with clang 14 and runs each for SECONDS seconds, one after the other:
#   fuzz/run.sh SECONDS [target...]      targets: solver_output solution_check bks options wildcard
#                                                 numbers json_scan cpu_list
# Each starts from its seeds in fuzz/corpus/<target>/ and keeps what it learns in the build
# folder ($FUZZ_BUILD, default build-fuzz), so the committed seeds stay small and a second run
# goes on where the first stopped. An input that breaks a target is saved as
# $FUZZ_BUILD/findings/<target>-crash-*; replay it with `$FUZZ_BUILD/fuzz/fuzz_<target> FILE`.
# Exits 1 when any target found something, after running all of them.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || ! [[ $1 =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: fuzz/run.sh SECONDS [target...]" >&2
  exit 2
fi
seconds=$1
shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(solver_output solution_check bks options wildcard numbers json_scan cpu_list)
fi
build=${FUZZ_BUILD:-build-fuzz}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVIK_FUZZ=ON \
  -DBUILD_TESTING=OFF -DSORVIK_INSTALL_SOLVER=OFF \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

mkdir -p "$build/findings"
failed=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  log="$build/fuzz-$target.log"
  mkdir -p "$corpus"
  # The targets that pass over long inputs say so here, so that no time goes into growing them.
  limit=()
  case $target in
    wildcard) limit=(-max_len=512) ;;
    numbers | cpu_list) limit=(-max_len=256) ;;
  esac
  echo "fuzz: $target for $seconds s (log: $log)"
  # -timeout: an input that takes seconds is a finding too (a quadratic path, a hang).
  if "$build/fuzz/fuzz_$target" "${limit[@]}" -max_total_time="$seconds" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$target-" "$corpus" "fuzz/corpus/$target" >"$log" 2>&1; then
    status=ok
  else
    status=FINDING
    failed+=("$target")
  fi
  # The last status line carries the coverage (cov: edges, ft: features) and the corpus size.
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "fuzz: $target $status: ${runs:-?} executions; last status: ${last:-none}"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}; see $build/findings/ and the logs" >&2
  exit 1
fi
