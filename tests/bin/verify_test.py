"""Checking solutions (SORVIK_VERIFY=1) and the trajectory of each run, through the real
program: stand-in solvers print solutions of small instance files, correct or with one fault
each; one prints improving pairs at moments the test chooses; and the reference solver's runs
are checked and their trajectories read back from the journal."""

import json
import os
import subprocess
import time
import unittest

from blackbox import (BlackBoxTest, ROOT, program_environment, require_source_tree_root,
                      run_program, start_program)
from timings import mask_timings

require_source_tree_root()

REFERENCE_SOLVER = os.environ["SORVIK_TEST_SOLVER"]

# Two requests, worked by hand (tests/benchmark/solution_check_test.cpp has the arithmetic):
# routes "1 2" and "3 4" are 20 long each, route 1 back at the depot at 24, route 2 at 31.
TINY = """3\t10\t1
0\t0\t0\t0\t0\t100\t0\t0\t0
1\t3\t4\t5\t0\t50\t2\t0\t2
2\t6\t8\t-5\t0\t60\t2\t1\t0
3\t0\t4\t7\t0\t100\t1\t0\t4
4\t0\t10\t-7\t20\t30\t1\t3\t0
"""

# Per instance: what the stand-in prints (vehicles, distance, route lines), the instance it is
# checked against (the tiny one, or the tiny one changed), and the reason it fails.
CASES = {
    "correct": ("2", "40.00", ["1 2", "3 4"], TINY, None),
    "depots": ("2", "40", ["0 1 2 0", "0 3 4 0"], TINY, None),
    "twice": ("2", "40.00", ["1 2 1", "3 4"], TINY, "task 1 is on route 1 twice"),
    "missing": ("1", "20.00", ["1 2"], TINY, "task 3 is in no route"),
    "before": ("2", "40.00", ["2 1", "3 4"], TINY,
               "task 2 (delivery of request 1) comes before its pickup on route 1"),
    "apart": ("2", "40.00", ["1 4", "3 2"], TINY,
              "task 1 (pickup of request 1) is on route 1, its delivery task 2 on route 2"),
    "capacity": ("1", "30.43", ["1 3 2 4"], TINY,
                 "route 1 carries 12 after task 3, above the capacity 10"),
    "late": ("2", "40.00", ["1 2", "3 4"], TINY.replace("2\t6\t8\t-5\t0\t60", "2\t6\t8\t-5\t0\t11"),
             "route 1 arrives at task 2 at 12, after its latest time 11"),
    "return": ("2", "40.00", ["1 2", "3 4"], TINY.replace("0\t0\t0\t0\t0\t100", "0\t0\t0\t0\t0\t30"),
               "route 2 returns to the depot at 31, after its latest time 30"),
    "fleet": ("2", "40.00", ["1 2", "3 4"], TINY.replace("3\t10\t1", "1\t10\t1"),
              "2 routes, more than the fleet of 1"),
    "vehicles": ("3", "40.00", ["1 2", "3 4"], TINY, "vehicles printed 3, routes 2"),
    "distance": ("2", "41.50", ["1 2", "3 4"], TINY, "distance printed 41.50, recomputed 40.00"),
    "none": ("2", "40.00", [], TINY, "no routes printed"),
    "word": ("2", "40.00", ["1 2", "3 four"], TINY, "route 2: 'four' is not a task number"),
}

# A solution of lc101 at its best known distance, 828.9369 unrounded.
LC101_ROUTES = [
    "5 3 7 8 10 11 9 6 4 2 1 75", "13 17 18 19 15 16 14 12", "20 24 25 27 29 30 28 26 23 103 22 21",
    "32 33 31 35 37 38 39 36 105 34", "43 42 41 40 44 46 45 48 51 101 50 52 49 47",
    "57 55 54 53 56 58 60 59", "67 65 63 62 74 72 61 64 102 68 66 69",
    "81 78 104 76 71 70 73 77 79 80", "90 87 86 83 82 84 85 88 89 91",
    "98 96 95 94 92 93 97 106 100 99",
]


def solution_text(vehicles, distance, routes):
    lines = [f"Vehicles: {vehicles}", f"Distance: {distance}"]
    lines += [f"Route {k}: {tasks}" for k, tasks in enumerate(routes, 1)]
    return "".join(line + "\\n" for line in lines)


def journal_runs(path):
    with open(path, encoding="utf-8") as handle:
        records = [json.loads(line) for line in handle]
    return {r["name"]: r for r in records if r["type"] == "run"}, [
        r for r in records if r["type"] == "benchmark"]


class CheckingSolutions(BlackBoxTest):
    def setUp(self):
        super().setUp()
        self.journal = self.path("journal.jsonl")

    def stand_in(self, cases):
        """Instance files and a solver printing each one's solution; the instance paths."""
        branches = []
        paths = []
        for name, (vehicles, distance, routes, instance, _) in cases.items():
            paths.append(self.write_file(f"instances/{name}.txt", instance))
            branches.append(f"  {name}.txt) printf '{solution_text(vehicles, distance, routes)}' ;;")
        solver = self.write_solver("solver", 'case "$(basename "$1")" in\n' + "\n".join(branches) +
                                   "\nesac\n")
        return solver, paths

    def benchmark(self, solver, paths, verify, journal=True):
        """One run per instance, one at a time: the progress lines come in run-list order."""
        env = {"SORVIK_VERIFY": verify} if verify is not None else {}
        if journal:
            env["SORVIK_JOURNAL"] = self.journal
        return run_program("--instances", *paths, "--bin", solver, "--bks-file",
                           self.path("no-bks.txt"), "--time-limit", "5", "--jobs", "1", env=env)

    def test_each_fault_fails_its_run_with_the_reason(self):
        solver, paths = self.stand_in(CASES)
        run = self.benchmark(solver, paths, "1")
        out = run.stdout.decode()
        self.assertEqual((run.status, run.stderr), (1, b""), out)
        failures = out[out.index("Failures:\n"):].splitlines()[1:]
        expected = [f"  - {name}: solution check failed: {reason}"
                    for name, (*_, reason) in CASES.items() if reason]
        self.assertEqual(sorted(failures), sorted(expected))
        self.assertIn(f"failed={len(expected)}\n", out)
        runs, benchmarks = journal_runs(self.journal)
        self.assertEqual(benchmarks[0]["verify"], True)
        for name, (vehicles, distance, routes, _, reason) in CASES.items():
            with self.subTest(name=name):
                record = runs[name]
                self.assertEqual(record["check"], reason or "ok")
                self.assertEqual(record["status"], "FAILED" if reason else "NO_BKS")
                self.assertEqual(record["routes"],
                                 [[int(t) for t in r.split() if t.isdigit() and t != "0"]
                                  for r in routes])
                if name in ("correct", "depots", "distance"):
                    self.assertEqual(record["checked_distance"], 40.0)

    def test_the_printed_precision_sets_the_tolerance_both_ways(self):
        lc101 = os.path.join(ROOT, "instances", "lc101.txt")
        with open(lc101) as handle:
            instance = handle.read()
        cases = {"rounded": ("10", "828.94", LC101_ROUTES, instance, None),
                 "whole": ("10", "829", LC101_ROUTES, instance, None),
                 "short": ("10", "828.93", LC101_ROUTES, instance,
                           "distance printed 828.93, recomputed 828.94")}
        solver, paths = self.stand_in(cases)
        run = self.benchmark(solver, paths, "1")
        self.assertEqual(run.status, 1, run.stdout)
        runs, _ = journal_runs(self.journal)
        for name, (*_, reason) in cases.items():
            with self.subTest(name=name):
                self.assertEqual(runs[name]["check"], reason or "ok")
                self.assertAlmostEqual(runs[name]["checked_distance"], 828.9369, places=4)

    def test_what_the_harness_prints_is_the_same_when_every_solution_passes_or_it_is_off(self):
        solver, paths = self.stand_in({k: v for k, v in CASES.items() if v[-1] is None})
        printed = set()
        for verify in (None, "", "0", "1"):
            with self.subTest(verify=verify):
                run = self.benchmark(solver, paths, verify, journal=False)
                self.assertEqual((run.status, run.stderr), (0, b""), run.stdout)
                printed.add(mask_timings(run.stdout.decode()))
        self.assertEqual(len(printed), 1, printed)
        # Off, a wrong solution is what it claims: nothing is checked.
        wrong = {"distance": CASES["distance"]}
        solver, paths = self.stand_in(wrong)
        run = self.benchmark(solver, paths, "0")
        self.assertEqual(run.status, 0, run.stdout)
        runs, benchmarks = journal_runs(self.journal)
        self.assertEqual((runs["distance"]["check"], runs["distance"]["routes"]), (None, None))
        self.assertEqual(benchmarks[0]["verify"], False)

    def test_an_unusable_value_stops_before_anything_runs(self):
        log = self.path("ran")
        solver = self.write_solver("solver", f"echo ran >> {log}\n")
        for value in ("yes", "2", " 1"):
            with self.subTest(value=value):
                run = run_program("--instances", "lc101", "--bin", solver,
                                  env={"SORVIK_VERIFY": value})
                self.assertRun(run, 2, b"", f"[error] invalid SORVIK_VERIFY value '{value}': "
                                            f"expected 1 or 0\n".encode())
        self.assertFalse(os.path.exists(log))

    def test_an_instance_the_check_cannot_read_fails_the_run(self):
        solver, paths = self.stand_in({"broken": ("2", "40", ["1 2", "3 4"], "3 10\n", None)})
        run = self.benchmark(solver, paths, "1")
        self.assertEqual(run.status, 1, run.stdout)
        self.assertIn(f"  - broken: solution check failed: cannot read instance {paths[0]}: line 1: "
                      f"expected 'vehicles capacity speed', found 2 fields\n", run.stdout.decode())

    def test_resuming_checked_runs_takes_only_those_that_passed(self):
        solver, paths = self.stand_in({"correct": CASES["correct"]})
        self.assertEqual(self.benchmark(solver, paths, "0").status, 0)
        # The unchecked run proves nothing about its solution: it runs again, checked.
        resumed = run_program("--instances", *paths, "--bin", solver, "--bks-file",
                              self.path("no-bks.txt"), "--time-limit", "5",
                              env={"SORVIK_JOURNAL": self.journal, "SORVIK_RESUME": "1",
                                   "SORVIK_VERIFY": "1"})
        self.assertEqual(resumed.status, 0)
        self.assertIn(b"[resume] 0 of 1 runs taken from", resumed.stderr)
        again = run_program("--instances", *paths, "--bin", solver, "--bks-file",
                            self.path("no-bks.txt"), "--time-limit", "5",
                            env={"SORVIK_JOURNAL": self.journal, "SORVIK_RESUME": "1",
                                 "SORVIK_VERIFY": "1"})
        self.assertIn(b"[resume] 1 of 1 runs taken from", again.stderr)


class Trajectory(BlackBoxTest):
    def test_points_are_taken_when_the_pairs_are_printed(self):
        started = self.line_fifo("started")
        go = self.path("go")
        os.mkfifo(go)
        # Opened for reading and writing, so that the solver's open never waits for us.
        release = os.open(go, os.O_RDWR)
        self.addCleanup(os.close, release)
        pairs = [(12, 1000.5), (11, 900.25), (11, 870.0)]
        steps = "".join(f"read step <&3; printf 'Vehicles: {v}\\nDistance: {d}\\n'\n"
                        for v, d in pairs)
        solver = self.write_solver("solver", f"""
            exec 3< {go}
            echo started > {started.path}
            {steps}
            """)
        instance = self.write_file("instances/lc101.txt", "not read\n")
        journal = self.path("journal.jsonl")
        launched = time.monotonic()
        program = start_program("--instances", instance, "--bin", solver, "--bks-file",
                                self.path("no-bks.txt"), "--time-limit", "5",
                                env=program_environment({"SORVIK_JOURNAL": journal}))
        self.addCleanup(program.kill)
        started.lines(1)
        began = time.monotonic()
        released = []
        for offset in [0.3, 0.8, 1.4]:
            time.sleep(max(0.0, began + offset - time.monotonic()))
            released.append(time.monotonic())
            os.write(release, b"go\n")
        out, err = program.communicate(timeout=60)
        self.assertEqual((program.returncode, err), (0, b""), out)
        runs, _ = journal_runs(journal)
        trajectory = runs["lc101"]["trajectory"]
        self.assertEqual([(v, d) for _, v, d in trajectory], pairs)
        times = [t for t, _, _ in trajectory]
        # The solver started after the launch and before it said so, however slowly its shell
        # came up: each point's time from the solver's start is bounded by its release seen
        # from those two moments, and nothing can print a pair before it is released.
        for t, moment in zip(times, released):
            self.assertGreaterEqual(t, moment - began, trajectory)
        self.assertLess(times[0], released[0] - launched + 0.15, trajectory)
        for i in range(1, len(times)):
            self.assertLess(abs((times[i] - times[i - 1]) - (released[i] - released[i - 1])),
                            0.15, trajectory)


class ReferenceSolver(BlackBoxTest):
    def test_its_solutions_pass_and_its_trajectories_end_at_its_results(self):
        journal = self.path("journal.jsonl")
        run = run_program("--instances", "lc101", "lr104", "LR1_2_1", "--time-limit", "3",
                          "--jobs", "3", "--bin", REFERENCE_SOLVER,
                          env={"SORVIK_VERIFY": "1", "SORVIK_JOURNAL": journal})
        self.assertEqual((run.status, run.stderr), (0, b""), run.stdout)
        runs, _ = journal_runs(journal)
        self.assertEqual(sorted(runs), ["LR1_2_1", "lc101", "lr104"])
        improved = 0
        for name, record in runs.items():
            with self.subTest(name=name):
                self.assertEqual(record["check"], "ok")
                self.assertAlmostEqual(record["checked_distance"], record["distance"], places=3)
                self.assertEqual(len(record["routes"]), record["vehicles"])
                trajectory = record["trajectory"]
                self.assertTrue(trajectory)
                self.assertEqual(trajectory[-1][1:], [record["vehicles"], record["distance"]])
                times = [t for t, _, _ in trajectory]
                self.assertEqual(times, sorted(times))
                self.assertLess(times[-1], 3.0)
                improved += len(trajectory) > 1
                # Its first solution is built at once (in milliseconds): a first point near the
                # end of the run means the solver held its pairs in a buffer until it exited.
                self.assertLess(times[0], 1.0, trajectory)
        # The search improves on its construction, and says so as it goes.
        self.assertGreater(improved, 0, runs)


if __name__ == "__main__":
    unittest.main()
