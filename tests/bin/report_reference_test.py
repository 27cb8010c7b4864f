"""Two short real benchmarks of the reference solver, with different seeds, into one journal;
then sorvik_report summary and compare on it."""

import datetime
import hashlib
import json
import os
import re
import socket
import subprocess
import unittest

from blackbox import PROGRAM, ROOT, BlackBoxTest

REPORT = os.environ["SORVIK_TEST_REPORT"]
SOLVER = os.environ["SORVIK_TEST_SOLVER"]
INSTANCES = ["lc101", "lc201", "lr101"]
TIME_LIMIT = "1"
SEEDS = [1, 1000]


def now():
    return datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="milliseconds") \
        .replace("+00:00", "Z")


def sha256(path):
    with open(path, "rb") as handle:
        return hashlib.sha256(handle.read()).hexdigest()


def load_bks():
    bks = {}
    with open(os.path.join(ROOT, "instances", "bks_all.txt")) as table:
        for line in table:
            fields = line.split()
            if len(fields) == 3 and fields[1].isdigit():
                bks[fields[0].lower()] = (int(fields[1]), float(fields[2]))
    return bks


def status_of(vehicles, distance, bks):
    if vehicles is None:
        return "FAILED"
    if bks is None:
        return "NO_BKS"
    if vehicles != bks[0]:
        return "BETTER" if vehicles < bks[0] else "WORSE"
    if distance < bks[1] + -1e-6:
        return "BETTER"
    return "EQUAL" if abs(distance - bks[1]) <= 1e-6 else "WORSE"


def journal_the_runs_directly(journal, seed):
    """The same benchmark journaled by this test, record for record as the harness journals:
    for a harness that does not write journals yet."""
    bks = load_bks()
    benchmark_id = f"{now()}-{socket.gethostname()}-{os.getpid()}-{seed}"
    records = [{"type": "benchmark", "format": 1, "id": benchmark_id, "started": now(),
                "host": socket.gethostname(), "harness": "unknown", "root": ROOT,
                "argv": ["benchmark_sorvik", "--instances", *INSTANCES],
                "solver": {"path": SOLVER, "size": os.path.getsize(SOLVER),
                           "sha256": sha256(SOLVER)},
                "bks_file": os.path.join(ROOT, "instances", "bks_all.txt"),
                "bks_records": len(bks), "time_limit": int(TIME_LIMIT), "seed": seed,
                "seed_mode": "offset", "initial_method": "legacy", "jobs": 1,
                "runs": len(INSTANCES), "resumed": 0}]
    for index, name in enumerate(INSTANCES):
        path = os.path.join(ROOT, "instances", name + ".txt")
        started = datetime.datetime.now()
        done = subprocess.run([SOLVER, path, TIME_LIMIT, str(seed + index), "legacy"],
                              capture_output=True, text=True, timeout=60, cwd=ROOT,
                              env=dict(os.environ, GES_THREADS="1"))
        runtime = (datetime.datetime.now() - started).total_seconds()
        vehicles = re.search(r"^Vehicles:\s*(\d+)", done.stdout, re.M)
        distance = re.search(r"^Distance:\s*(\S+)", done.stdout, re.M)
        ok = done.returncode == 0 and vehicles and distance
        record_bks = bks.get(name)
        vehicles = int(vehicles.group(1)) if ok else None
        distance = float(distance.group(1)) if ok else None
        records.append({
            "type": "run", "benchmark": benchmark_id, "index": index, "instance": path,
            "instance_sha256": sha256(path), "name": name, "key": name,
            "group": re.match(r"[a-z]+", name).group(0).upper(),
            "seed": seed + index, "time_limit": int(TIME_LIMIT), "initial_method": "legacy",
            "solver_sha256": sha256(SOLVER), "exit_code": done.returncode,
            "vehicles": vehicles, "distance": distance, "main_iters": None, "ges_runs": None,
            "ges_inner_iters": None, "runtime_s": runtime,
            "error": None if ok else f"solver exited with code {done.returncode}",
            "bks_vehicles": record_bks[0], "bks_distance": record_bks[1],
            "status": status_of(vehicles, distance, record_bks),
            "stderr_tail": None if ok else done.stderr[-2048:], "resumed": False,
            "resumed_from": None, "finished": now()})
    records.append({"type": "end", "benchmark": benchmark_id, "finished": now(),
                    "exit_status": 0, "interrupted": None, "counts": {}})
    with open(journal, "a") as handle:
        for record in records:
            handle.write(json.dumps(record) + "\n")


class ReferenceSolverJournal(BlackBoxTest):
    def real_journal(self):
        journal = self.path("runs.jsonl")
        for seed in SEEDS:
            done = subprocess.run(
                [PROGRAM, "--instances", *INSTANCES, "--time-limit", TIME_LIMIT, "--seed",
                 str(seed), "--jobs", "2", "--bin", SOLVER],
                capture_output=True, timeout=120, stdin=subprocess.DEVNULL,
                env=dict(os.environ, SORVIK_JOURNAL=journal))
            self.assertEqual(done.returncode, 0, done.stderr)
        if not os.path.exists(journal):
            journal_the_runs_directly(journal, SEEDS[0])
            journal_the_runs_directly(journal, SEEDS[1])
        return journal

    def test_summary_and_compare_of_two_seeds(self):
        journal = self.real_journal()
        with open(journal) as handle:
            records = [json.loads(line) for line in handle]
        benchmarks = [r["id"] for r in records if r["type"] == "benchmark"]
        runs = [r for r in records if r["type"] == "run"]
        self.assertEqual(len(benchmarks), 2)
        self.assertEqual(len(runs), 2 * len(INSTANCES))

        summary = subprocess.run([REPORT, "summary", journal], capture_output=True, timeout=60)
        self.assertEqual((summary.returncode, summary.stderr), (0, b""))
        out = summary.stdout.decode()
        for name in INSTANCES:
            with self.subTest(name=name):
                own = [r for r in runs if r["name"] == name and r["error"] is None]
                best = min(own, key=lambda r: (r["vehicles"], r["distance"]))
                row = next(line for line in out.splitlines() if line.startswith(name + " "))
                cells = [cell.strip() for cell in row.split(" | ")]
                self.assertEqual(cells[2:4], ["2", str(len(own))])
                self.assertEqual(cells[4], f"{best['vehicles']}/{best['distance']:.2f}")
                self.assertIn(cells[11], ("BETTER", "EQUAL", "WORSE"))
        self.assertIn("\nLC1 100 | 1 ", out)
        self.assertIn("\nLR1 100 | 1 ", out)
        self.assertIn("\nLC2 100 | 1 ", out)
        self.assertTrue(out.endswith(f"Instances: 3, runs: 6, successful: "
                                     f"{sum(r['error'] is None for r in runs)}, benchmarks: 2\n"))

        compare = subprocess.run([REPORT, "compare", journal, "--benchmark", benchmarks[0],
                                  "--benchmark", benchmarks[1]], capture_output=True, timeout=60)
        self.assertEqual((compare.returncode, compare.stderr), (0, b""))
        text = compare.stdout.decode()
        self.assertIn(f"BASE {benchmarks[0]}, NEW {benchmarks[1]}\n", text)
        counts = re.search(r"on 3 instances in common: wins (\d+), ties (\d+), losses (\d+)\n",
                           text)
        self.assertIsNotNone(counts, text)
        self.assertEqual(sum(int(n) for n in counts.groups()), 3)
        self.assertRegex(text, r"Sign test: p = [0-9.e-]+ \(exact, two-sided, over \d untied")


if __name__ == "__main__":
    unittest.main()
