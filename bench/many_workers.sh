#!/usr/bin/env bash
# Many workers at once: RUNS runs of a stand-in solver that sleeps SLEEP_MS, all started
# together (--jobs RUNS). Prints the harness's wall time against the sleep, and its peak
# resident memory, threads and open descriptors, sampled from /proc while it runs. Each worker
# has a descriptor table of its own, so the descriptors are summed over the threads' tables: a
# worker's holds its run's and copies of the few the process had when the worker started, and
# the one table the driver and the signal watcher share counts twice. Asserts nothing.
#
#   bench/many_workers.sh             builds what it needs from the Release build in build/
#   BUILD_DIR=... RUNS=1000 SLEEP_MS=1000 ROUNDS=3 bench/many_workers.sh
set -euo pipefail

source "$(dirname "$0")/common.sh"
runs=${RUNS:-1000}
sleep_ms=${SLEEP_MS:-1000}
rounds=${ROUNDS:-3}

build_targets bench_programs
empty_instances "$work/root" "$runs"

echo "machine: $(nproc) CPUs online, Linux $(uname -r), open files: soft $(ulimit -Sn), hard $(ulimit -Hn)"
echo "$runs runs at once of a stand-in solver sleeping $sleep_ms ms, $rounds rounds:"
STUB_SLEEP_MS=$sleep_ms python3 - "$rounds" "$sleep_ms" \
  "$build/bench/bench_harness_at_root" "$work/root" --bin "$build/bench/bench_stub_solver" \
  --jobs "$runs" --time-limit 1 <<'PY'
import os
import subprocess
import sys
import tempfile
import time

rounds, sleep_ms, command = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]

def descriptors_of(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            total += len(os.listdir(f"/proc/{pid}/task/{task}/fd"))
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended while we looked
    return total

def status_field(pid, name):
    with open(f"/proc/{pid}/status") as handle:
        for line in handle:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    return 0

for round_number in range(1, rounds + 1):
    # Into files: a pipe read only at the end would fill up and hold the harness.
    output = tempfile.TemporaryFile()
    errors = tempfile.TemporaryFile()
    started = time.monotonic()
    harness = subprocess.Popen(command, stdout=output, stderr=errors)
    # Sampled while it runs: descriptors and threads are only high for the second it sleeps.
    threads = descriptors = peak_kib = 0
    while harness.poll() is None:
        try:
            threads = max(threads, status_field(harness.pid, "Threads"))
            descriptors = max(descriptors, descriptors_of(harness.pid))
            peak_kib = max(peak_kib, status_field(harness.pid, "VmHWM"))
        except (FileNotFoundError, ProcessLookupError):
            break
        time.sleep(0.005)
    harness.wait()
    wall = time.monotonic() - started
    output.seek(0)
    errors.seek(0)
    stdout, stderr = output.read(), errors.read()
    ok = stdout.count(b" ok ")
    print(f"  round {round_number}: wall {wall:6.3f} s ({wall / (sleep_ms / 1000):4.2f}x the sleep), "
          f"peak RSS {peak_kib / 1024:6.1f} MiB, threads {threads:5d}, descriptors {descriptors:5d}, "
          f"runs ok {ok}, status {harness.returncode}")
    if harness.returncode != 0:
        sys.stdout.write(stderr.decode(errors="replace"))
PY
