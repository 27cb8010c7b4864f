"""The real program from the outside: what only the process itself does (the arguments as the
system hands them over, a reader that goes away) and one whole small benchmark."""

import os
import subprocess
import unittest

from blackbox import BlackBoxTest, PROGRAM, ROOT, require_source_tree_root, run_program
from timings import mask_timings

require_source_tree_root()

HELP = """Usage: {} [options]

Options:
  --instances <list...>    Specific instances (name, stem, or path)
  --groups <list...>       Groups/patterns: LC1 LR2 LRC1 ALL '*_8_*'
  --time-limit <seconds>   Per-instance time limit (default: 300)
  --seed <int>             Base seed (default: 42)
  --seed-mode <mode>       offset|fixed (default: offset)
  --jobs <int>             Parallel workers (default: CPU cores)
  --bin <path>             Solver binary (default: target/release/dravon)
  --release                Build release binary if missing
  --bks-file <path>        BKS file (default: instances/bks_all.txt)
  --initial-method <mode>  legacy|lu2006|ropke2006|cluster2004|hosny2012 (default: legacy)
  -h, --help               Show this help
"""

SOLVER = """
case "$(basename "$1")" in
  lc101.txt)
    printf 'Vehicles: 10\\nDistance: 828.94\\nSearch: 100 iterations in 1.0 s\\n'
    printf 'GES_TOTAL: runs=4, inner_iters=1000\\n' ;;
  lr101.txt)
    printf 'Vehicles: 18\\nDistance: 1700.5\\nSearch: 300 iterations in 1.0 s\\n'
    echo 'GES_TOTAL: runs=2' >&2 ;;
  x101.txt)
    printf 'Vehicles: 5\\nDistance: 100' ;;
  LC1_2_1.txt)
    printf 'Vehicles: 20\\nDistance: 2704.57\\n50 iterations in 2 s\\nGES_TOTAL: inner_iters=500\\n'
    exit 3 ;;
esac
"""

BKS = """Instance Vehicles Distance
lc101 10 828.94
lr101 19 1650.7992
LC1_2_1 20 2704.57
"""

EXPECTED = """Using BKS file: {bks} (records=3)
Running 4 instances with jobs=1, time_limit=5s, base_seed=42, seed_mode=offset, initial_method=legacy, GES_THREADS=1
[  1/4] lc101           ok   veh=10 dist=828.94 ges_inner=1000 t=T
[  2/4] LC1_2_1         fail veh=20 dist=2704.57 ges_inner=500 t=T
[  3/4] lr101           ok   veh=18 dist=1700.50 ges_inner=- t=T
[  4/4] x101            ok   veh=5 dist=100.00 ges_inner=- t=T

Instance | Group | Time(s) | Veh | Dist    | BKS(V/D)   | dVeh | dDist% | Status
---------+-------+---------+-----+---------+------------+------+--------+-------
lc101    | LC    | T       | 10  | 828.94  | 10/828.94  | +0   | +0.00% | EQUAL 
LC1_2_1  | LC1   | T       | 20  | 2704.57 | -          | -    | -      | FAILED
lr101    | LR    | T       | 18  | 1700.50 | 19/1650.80 | -1   | +3.01% | BETTER
x101     | X     | T       | 5   | 100.00  | -          | -    | -      | NO_BKS

Summary: total=4, better=1, equal=1, worse=0, no_bks=1, failed=1
Runtime: avg=T, median=T, max=T
GES iters: avg_inner=1000, avg_runs=3.0, avg_inner/s=T, avg_inner/main_iter=5.0

Overall BKS aggregate: compared=2, avg_dVeh=-0.50, avg_dDist=+1.51%

Failures:
  - LC1_2_1: solver exited with code 3
"""


class CommandLine(BlackBoxTest):
    def test_help_names_the_program_as_invoked(self):
        for args in (["--help"], ["-h"], ["--jobs", "2", "-h", "--bogus"]):
            with self.subTest(args=args):
                self.assertRun(run_program(*args), 0, HELP.format(PROGRAM).encode())

    def test_an_option_error_is_one_line_and_status_two(self):
        self.assertRun(run_program("LC1"), 2, stderr=b"[error] unknown argument 'LC1'. Use --help\n")

    def test_invalid_utf8_arguments_are_replaced_not_fatal(self):
        run = run_program(b"--jobs", b"\xff1")
        self.assertRun(run, 2, stderr="[error] invalid --jobs '\ufffd1'\n".encode())

    def test_the_default_solver_lies_below_the_compiled_in_root(self):
        run = run_program("--instances", "lc101", "--bin", "no/such/solver")
        self.assertRun(run, 2, stderr=f"[error] Binary '{ROOT}/no/such/solver' does not exist. "
                                      "Build it first or pass --release.\n".encode())


class SmallBenchmark(BlackBoxTest):
    def setUp(self):
        super().setUp()
        self.instances = [self.write_file(name, "instance\n")
                          for name in ("lc101.txt", "lr101.txt", "x101.txt", "LC1_2_1.txt")]
        self.bks = self.write_file("bks_all.txt", BKS)
        self.solver = self.write_solver("solver", SOLVER)

    def test_whole_output_of_a_mixed_benchmark(self):
        run = run_program("--instances", *self.instances, "--bin", self.solver,
                          "--bks-file", self.bks, "--time-limit", "5", "--jobs", "1")
        self.assertEqual(run.stderr, b"")
        self.assertEqual(mask_timings(run.stdout.decode()), EXPECTED.format(bks=self.bks))
        self.assertEqual(run.status, 1)

    def test_a_closed_reader_stops_further_runs_and_is_reported(self):
        started = self.path("started")
        release = self.path("release")
        # Each run waits until the test has closed its end of the pipe.
        solver = self.write_solver("waiting-solver", f"""
            echo "$1" >> {started}
            while [ ! -e {release} ]; do sleep 0.01; done
            printf 'Vehicles: 1\\nDistance: 2\\n'
            """)
        instances = [self.write_file(f"lc1{i:02d}.txt", "instance\n") for i in range(10)]
        program = subprocess.Popen([PROGRAM, "--instances", *instances, "--bin", solver,
                                    "--jobs", "1"], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        self.assertTrue(program.stdout.readline().startswith(b"Using BKS file: "))
        self.assertTrue(program.stdout.readline().startswith(b"Running 10 instances"))
        program.stdout.close()
        open(release, "w").close()
        stderr = program.stderr.read()
        program.stderr.close()
        status = program.wait(timeout=60)
        # Status 2 and the message, not death by SIGPIPE.
        self.assertEqual((status, stderr), (2, b"[error] failed to write to standard output: "
                                               b"Broken pipe (os error 32)\n"))
        # The first progress line failed, and the one worker waited for that line before it
        # took another instance: only the first ran, never the ten.
        with open(started) as handle:
            runs = handle.read().splitlines()
        self.assertEqual(len(runs), 1)

if __name__ == "__main__":
    unittest.main()
