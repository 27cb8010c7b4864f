"""Two short real benchmarks of the reference solver, with different seeds, into one journal;
then sorvik_report summary and compare on it."""

import json
import os
import re
import subprocess
import unittest

from blackbox import BlackBoxTest, PROGRAM, require_source_tree_root

require_source_tree_root()

REPORT = os.environ["SORVIK_TEST_REPORT"]
SOLVER = os.environ["SORVIK_TEST_SOLVER"]
INSTANCES = ["lc101", "lc201", "lr101"]
TIME_LIMIT = "1"
SEEDS = [1, 1000]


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
                # The mean CPU time of both runs, as the harness measured each.
                cpu = [r["cpu_user_s"] + r["cpu_system_s"] for r in runs if r["name"] == name]
                self.assertEqual(len(cpu), 2)
                self.assertEqual(cells[16], f"{sum(cpu) / 2:.1f}")
                # The reference solver prints its incumbents, so every run has a primal integral.
                self.assertRegex(cells[15], r"^\d+\.\d\d$")
        self.assertIn("\nLC1 100 | 1 ", out)
        self.assertIn("\nLR1 100 | 1 ", out)
        self.assertIn("\nLC2 100 | 1 ", out)
        over = sum(r["over_time"] for r in runs)
        self.assertTrue(out.endswith(f"Instances: 3, runs: 6, successful: "
                                     f"{sum(r['error'] is None for r in runs)}, benchmarks: 2\n"
                                     f"Over time: {over} of 6 runs took longer than their time "
                                     f"limit + 5% + 1 s\n"), out)

        compare = subprocess.run([REPORT, "compare", journal, "--benchmark", benchmarks[0],
                                  "--benchmark", benchmarks[1]], capture_output=True, timeout=60)
        self.assertEqual(compare.returncode, 0)
        # One machine, one BKS file: the only warning there can be is of a loaded machine.
        for line in compare.stderr.decode().splitlines():
            self.assertRegex(line, r"^\[warning\] (BASE|NEW) benchmark \S+ started under a load "
                                   r"average of ")
        text = compare.stdout.decode()
        self.assertIn(f"BASE {benchmarks[0]}, NEW {benchmarks[1]}\n", text)
        counts = re.search(r"on 3 instances in common: wins (\d+), ties (\d+), losses (\d+)\n",
                           text)
        self.assertIsNotNone(counts, text)
        self.assertEqual(sum(int(n) for n in counts.groups()), 3)
        self.assertRegex(text, r"Sign test: p = [0-9.e-]+ \(exact, two-sided, over \d untied")


if __name__ == "__main__":
    unittest.main()
