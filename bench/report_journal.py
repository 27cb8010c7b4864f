#!/usr/bin/env python3
"""Writes a run journal of RECORDS run records for benchmarking sorvik_report: benchmarks of the
354 bundled instances with their real best known solutions, ten seeds each, records as the
harness writes them (hashes, paths, times), one run in fifty failed with a stderr tail, and now
and then a benchmark that resumed the one before it: its first third are copies of those runs.
Deterministic: the same arguments give the same file.

    report_journal.py PROJECT_ROOT OUTPUT [RECORDS]
"""

import json
import os
import random
import sys


def load_bks(root):
    bks = {}
    with open(os.path.join(root, "instances", "bks_all.txt")) as table:
        for line in table:
            fields = line.split()
            if len(fields) == 3 and fields[1].isdigit():
                bks[fields[0].lower()] = (int(fields[1]), float(fields[2]))
    return bks


def main():
    root, output = sys.argv[1], sys.argv[2]
    records = int(sys.argv[3]) if len(sys.argv) > 3 else 1_000_000
    bks = load_bks(root)
    names = sorted(name[:-4] for name in os.listdir(os.path.join(root, "instances"))
                   if name.endswith(".txt") and name[:-4].lower() in bks)
    rng = random.Random(12)
    solver_sha = "%064x" % rng.getrandbits(256)
    instance_sha = {name: "%064x" % rng.getrandbits(256) for name in names}
    written = 0
    benchmark_number = 0
    previous_id, previous_runs = None, {}
    with open(output, "w") as journal:
        while written < records:
            benchmark_id = "2026-12-17T05:%02d:%02d.%03dZ-bench-host-%d" % (
                benchmark_number // 60 % 60, benchmark_number % 60, benchmark_number % 1000,
                4000 + benchmark_number)
            resumed_from = previous_id if benchmark_number % 7 == 3 else None
            runs = min(len(names), records - written)
            journal.write(json.dumps({
                "type": "benchmark", "format": 1, "id": benchmark_id,
                "started": "2026-12-17T05:00:00.000Z", "host": "bench-host",
                "harness": "v0.1-42-gabcdef0", "root": root,
                "argv": ["benchmark_sorvik", "--groups", "ALL", "--time-limit", "60"],
                "solver": {"path": root + "/target/release/dravon", "size": 1234567,
                           "sha256": solver_sha},
                "bks_file": root + "/instances/bks_all.txt", "bks_records": len(bks),
                "time_limit": 60, "seed": benchmark_number, "seed_mode": "offset",
                "initial_method": "default", "jobs": 2, "runs": runs,
                "resumed": len([i for i in previous_runs if i < runs // 3])
                if resumed_from else 0}, separators=(",", ":")) + "\n")
            counts = {"better": 0, "equal": 0, "worse": 0, "no_bks": 0, "failed": 0}
            runs_now = {}
            for index in range(runs):
                name = names[index]
                bks_vehicles, bks_distance = bks[name.lower()]
                resumed = resumed_from is not None and index < runs // 3 \
                    and index in previous_runs
                if resumed:
                    copy = dict(previous_runs[index], benchmark=benchmark_id, index=index,
                                resumed=True, resumed_from=resumed_from)
                    counts[copy["status"].lower()] += 1
                    journal.write(json.dumps(copy, separators=(",", ":")) + "\n")
                    runs_now[index] = copy
                    continue
                failed = rng.random() < 0.02
                if failed:
                    vehicles = distance = None
                    status = "FAILED"
                else:
                    vehicles = bks_vehicles + (1 if rng.random() < 0.1 else 0)
                    distance = bks_distance * (1 + max(0.0, rng.gauss(0.01, 0.02)))
                    status = "WORSE" if vehicles > bks_vehicles or distance > bks_distance + 1e-6 \
                        else "EQUAL"
                counts[status.lower()] += 1
                record = {
                    "type": "run", "benchmark": benchmark_id, "index": index,
                    "instance": root + "/instances/" + name + ".txt",
                    "instance_sha256": instance_sha[name], "name": name, "key": name.lower(),
                    "group": name.split("_")[0].upper() if "_" in name else name[:-3].upper(),
                    "seed": benchmark_number + index, "time_limit": 60,
                    "initial_method": "default", "solver_sha256": solver_sha,
                    "exit_code": 2 if failed else 0, "vehicles": vehicles, "distance": distance,
                    "main_iters": None if failed else rng.randrange(1000, 90000),
                    "ges_runs": None if failed else rng.randrange(1, 40),
                    "ges_inner_iters": None if failed else rng.randrange(10**5, 10**8),
                    "runtime_s": 60.0 if failed else rng.uniform(1, 60),
                    "error": "solver exited with code 2" if failed else None,
                    "bks_vehicles": bks_vehicles, "bks_distance": bks_distance,
                    "status": status,
                    "stderr_tail": ("thread 'main' panicked at src/ges.rs:123:45:\n"
                                    "index out of bounds\n") if failed else None,
                    "resumed": False, "resumed_from": None,
                    "finished": "2026-12-17T05:10:00.000Z"}
                journal.write(json.dumps(record, separators=(",", ":")) + "\n")
                if not failed:
                    runs_now[index] = record
            written += runs
            previous_id, previous_runs = benchmark_id, runs_now
            journal.write(json.dumps({
                "type": "end", "benchmark": benchmark_id, "finished": "2026-12-17T06:00:00.000Z",
                "exit_status": 1 if counts["failed"] else 0, "interrupted": None,
                "counts": counts}, separators=(",", ":")) + "\n")
            benchmark_number += 1


if __name__ == "__main__":
    main()
