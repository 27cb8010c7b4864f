"""sorvik_report on journals of several solvers, labels and time limits, through the real
program: what it keeps apart, what a label selects, the order of the rows, the failures, and
the list of benchmarks. Every expected number is worked out by hand in the comments."""

import os
import unittest

from blackbox import BlackBoxTest
from report_program_test import (benchmark_record, end_record, lines_of, report, run_record,
                                 table)

SOLVER_A = "aa" * 32
SOLVER_B = "bb" * 32


def solver(path, sha256):
    return {"path": path, "size": 1, "sha256": sha256}


def blocks(stdout):
    """The summary's parts by heading, each as its lines, and the failures' lines apart."""
    parts, heading = {}, None
    for paragraph in stdout.decode().split("\n\n"):
        lines = paragraph.splitlines()
        if len(lines) == 1 and lines[0].endswith(" s per run"):
            heading = lines[0]
            parts[heading] = []
        elif heading is not None:
            parts[heading].extend(lines)
    return parts


class TwoSolversInOneJournal(BlackBoxTest):
    def journal(self):
        # Solver A twice (seeds 1 and 2) and B once at 60 s; A again at 30 s.
        return self.write_file("j.jsonl", lines_of([
            benchmark_record("a1", solver=solver("/opt/a", SOLVER_A)),
            run_record("a1", "lc101", 10, 900.0, solver_sha256=SOLVER_A),
            run_record("a1", "lc102", 10, 850.0, solver_sha256=SOLVER_A),
            benchmark_record("a2", solver=solver("/opt/a", SOLVER_A), seed=2),
            run_record("a2", "lc101", 10, 880.0, seed=2, solver_sha256=SOLVER_A),
            run_record("a2", "lc102", None, None, seed=2, error="solver exited with code 3",
                       stderr_tail="loading lc102\nfatal: bad input\n\n",
                       solver_sha256=SOLVER_A),
            benchmark_record("b1", solver=solver("/opt/b", SOLVER_B)),
            run_record("b1", "lc101", 10, 828.94, solver_sha256=SOLVER_B),
            run_record("b1", "lc102", 11, 800.0, solver_sha256=SOLVER_B),
            benchmark_record("a3", solver=solver("/opt/a", SOLVER_A), time_limit=30),
            run_record("a3", "lc101", 9, 999.0, time_limit=30, solver_sha256=SOLVER_A),
        ]))

    def test_each_solver_and_time_limit_is_a_part_of_its_own(self):
        done = report("summary", self.journal())
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        parts = blocks(done.stdout)
        self.assertEqual(list(parts), ["/opt/a (aaaaaaaaaaaa), 60 s per run",
                                       "/opt/b (bbbbbbbbbbbb), 60 s per run",
                                       "/opt/a (aaaaaaaaaaaa), 30 s per run"])

        def rows(heading):
            return table("\n".join(parts[heading]).encode(), 17)

        # A at 60 s: best of 900 and 880 on lc101; lc102 850 (its second run failed).
        a60 = rows("/opt/a (aaaaaaaaaaaa), 60 s per run")
        self.assertEqual(a60["lc101"][2:5], ["2", "2", "10/880.00"])
        self.assertEqual(a60["lc102"][2:5], ["2", "1", "10/850.00"])
        # B alone: not A's runs, although A's lc102 is shorter.
        b60 = rows("/opt/b (bbbbbbbbbbbb), 60 s per run")
        self.assertEqual(b60["lc101"][2:5], ["1", "1", "10/828.94"])
        self.assertEqual(b60["lc102"][2:5], ["1", "1", "11/800.00"])
        a30 = rows("/opt/a (aaaaaaaaaaaa), 30 s per run")
        self.assertEqual(list(a30)[1:], ["lc101"])
        self.assertIn("Instances: 2, runs: 4, successful: 3, benchmarks: 2",
                      parts["/opt/a (aaaaaaaaaaaa), 60 s per run"])
        # The failure comes last, with the last line of the solver's standard error.
        out = done.stdout.decode()
        self.assertIn("\nFailed runs: 1\n", out)
        self.assertEqual(table(done.stdout, 5)["lc102"],
                         ["lc102", "a2", "2", "solver exited with code 3", "fatal: bad input"])
        self.assertGreater(out.index("Failed runs"), out.index("30 s per run"))

    def test_pool_gives_one_best_over_every_benchmark(self):
        done = report("summary", "--pool", self.journal())
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual(blocks(done.stdout), {})
        rows = table(done.stdout, 17)
        # lc101: 9 vehicles at 30 s beats every 10; lc102: 850 of A beats 11 of B.
        self.assertEqual(rows["lc101"][2:5], ["4", "4", "9/999.00"])
        self.assertEqual(rows["lc102"][2:5], ["3", "2", "10/850.00"])
        self.assertIn(b"Instances: 2, runs: 7, successful: 6, benchmarks: 4\n", done.stdout)

    def test_the_class_totals_cover_the_instances_the_side_solved(self):
        # The side solves lc101 and lc103 of four LC1 instances; the BKS of those two only.
        path = self.write_file("j.jsonl", lines_of([
            benchmark_record("b1"),
            run_record("b1", "lc101", 10, 830.0),
            run_record("b1", "lc102", None, None, error="timed out"),
            run_record("b1", "lc103", 9, 1100.0, bks_vehicles=9, bks_distance=1035.35),
            run_record("b1", "lc104", None, None, error="timed out", bks_vehicles=9,
                       bks_distance=860.01),
        ]))
        done = report("summary", path)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        # CNV 10 + 9 = 19, CTD 830 + 1100 = 1930.00; BKS 10 + 9 = 19, 828.94 + 1035.35 = 1864.29.
        self.assertEqual(table(done.stdout, 10)["LC1 100"],
                         ["LC1 100", "4", "2", "2", "19", "1930.00", "19", "1864.29", "0", "-"])


class Labels(BlackBoxTest):
    def journal(self):
        # "base" over two seeds of one file, "new" over one seed of the same file: a wrapper
        # configured two ways.
        records = []
        for benchmark_id, label, seed, distances in (
                ("2027-01-02T16:21:39.092Z/vm/1", "base", 1, (900.0, 870.0)),
                ("2027-01-02T16:22:40.001Z/vm/2", "base", 2, (880.0, 890.0)),
                ("2027-01-02T16:23:41.002Z/vm/3", "new", 1, (850.0, 880.0))):
            records.append(benchmark_record(benchmark_id, label=label, seed=seed))
            for name, distance in zip(("lc101", "lc102"), distances):
                records.append(run_record(benchmark_id, name, 10, distance, seed=seed))
        return self.write_file("j.jsonl", lines_of(records))

    def test_a_label_selects_every_benchmark_that_carries_it(self):
        done = report("compare", self.journal(), "--benchmark", "base", "--benchmark", "new")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertTrue(done.stdout.startswith(b"Comparing best results: BASE base, NEW new\n"))
        rows = table(done.stdout, 7)
        # base's best over its two seeds: lc101 min(900, 880) = 880, lc102 min(870, 890) = 870.
        self.assertEqual(rows["lc101"][2:], ["10/880.00", "10/850.00", "+0", "-3.41%", "BETTER"])
        self.assertEqual(rows["lc102"][2:], ["10/870.00", "10/880.00", "+0", "+1.15%", "WORSE"])
        self.assertEqual(table(done.stdout, 8)["LC1 100"],
                         ["LC1 100", "2", "2", "20", "1750.00", "2", "20", "1730.00"])

    def test_labels_name_the_sides_of_summary_and_an_id_goes_by_its_label(self):
        path = self.journal()
        done = report("summary", path)
        self.assertEqual(list(blocks(done.stdout)), ["base, 60 s per run", "new, 60 s per run"])
        self.assertIn(b"Instances: 2, runs: 4, successful: 4, benchmarks: 2\n", done.stdout)
        by_id = report("compare", path, "--benchmark", "2027-01-02T16:21:39.092Z/vm/1",
                       "--benchmark", "new")
        self.assertEqual(by_id.returncode, 0, by_id.stderr)
        self.assertTrue(by_id.stdout.startswith(b"Comparing best results: BASE base, NEW new\n"))
        # One seed of base: lc101 900 against 850.
        self.assertEqual(table(by_id.stdout, 7)["lc101"][2:4], ["10/900.00", "10/850.00"])
        only = report("summary", path, "--benchmark", "new")
        self.assertEqual(list(blocks(only.stdout)), ["new, 60 s per run"])
        missing = report("summary", path, "--benchmark", "newer")
        self.assertEqual((missing.returncode, missing.stderr.decode()),
                         (2, f"[error] benchmark newer not found in {path}\n"))


class Order(BlackBoxTest):
    def test_rows_go_by_size_class_and_number(self):
        names = ["LR2_10_1", "LR2_10_10", "LR2_10_2", "LR2_2_1", "LR2_2_10", "LR2_2_2", "lr211",
                 "lr201", "lc101", "LRC2_10_1", "LC1_10_1"]
        path = self.write_file("j.jsonl", lines_of(
            [run_record("b1", name, 10, 900.0, index=i) for i, name in enumerate(names)]))
        expected = ["lc101", "lr201", "lr211", "LR2_2_1", "LR2_2_2", "LR2_2_10", "LC1_10_1",
                    "LR2_10_1", "LR2_10_2", "LR2_10_10", "LRC2_10_1"]
        done = report("summary", path)
        self.assertEqual([row for row in table(done.stdout, 17) if row != "Instance"], expected)
        self.assertEqual([row for row in table(done.stdout, 10) if row != "Class"],
                         ["LC1 100", "LR2 100", "LR2 200", "LC1 1000", "LR2 1000", "LRC2 1000"])
        other = self.write_file("k.jsonl", lines_of(
            [run_record("b2", name, 10, 800.0, index=i) for i, name in enumerate(names)]))
        compared = report("compare", path, other)
        self.assertEqual([row for row in table(compared.stdout, 7) if row != "Instance"],
                         expected)


class Benchmarks(BlackBoxTest):
    def test_every_benchmark_with_how_it_ended_a_killed_one_included(self):
        done_id = "2027-01-02T16:21:39.092Z/vm/16136"
        killed_id = "2027-01-02T16:30:00.500Z/vm/16200"
        stopped_id = "2027-01-02T16:40:00.000Z/vm/16300"
        stopped_end = dict(end_record(stopped_id), exit_status=130, interrupted="SIGINT")
        path = self.write_file("j.jsonl", lines_of([
            benchmark_record(done_id, label="baseline", runs=2, time_limit=3,
                             solver=solver("/p/target/release/dravon", SOLVER_A)),
            run_record(done_id, "lc101", 10, 828.94),
            run_record(done_id, "lc102", 10, 828.94, index=1),
            end_record(done_id),
            # Killed with SIGKILL after one of its three runs: it has no end record.
            benchmark_record(killed_id, runs=3, seed=7, solver=solver("/opt/b", None)),
            run_record(killed_id, "lc101", 10, 828.94),
            benchmark_record(stopped_id, runs=5),
            stopped_end,
        ]) + '{"type":"run","benchmark":"' + killed_id + '","ke')
        done = report("benchmarks", path)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr.decode(),
                         f"[warning] {path}:9: malformed journal line skipped\n")
        rows = table(done.stdout, 9)
        self.assertEqual(rows[done_id], [done_id, "baseline", "2026-12-17T05:00:00.000Z", "h",
                                         "/p/target/release/dravon (aaaaaaaaaaaa)", "3 s", "1",
                                         "2/2", "exit 0"])
        self.assertEqual(rows[killed_id][1:], ["-", "2026-12-17T05:00:00.000Z", "h",
                                               "/opt/b (not hashed)", "60 s", "7", "1/3",
                                               "no end record"])
        self.assertEqual(rows[stopped_id][7:], ["0/5", "exit 130, interrupted by SIGINT"])
        self.assertEqual(list(rows)[1:], [done_id, killed_id, stopped_id])
        by_label = report("benchmarks", path, "--benchmark", "baseline")
        self.assertEqual(list(table(by_label.stdout, 9))[1:], [done_id])
        empty = self.write_file("empty.jsonl", "")
        nothing = report("benchmarks", empty)
        self.assertEqual((nothing.returncode, nothing.stderr.decode()),
                         (2, f"[error] no benchmarks in {empty}\n"))


if __name__ == "__main__":
    unittest.main()
