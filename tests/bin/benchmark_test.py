"""A whole small benchmark through the real program, with a stand-in solver whose output is
chosen per instance: the progress lines, table, summary, failures and exit status."""

import os
import re
import subprocess
import unittest

from blackbox import PROGRAM, ROOT, BlackBoxTest, run_program, write_file, write_solver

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

EXPECTED = """Using BKS file: {root}/instances/bks_all.txt (records=3)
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


def mask_timings(text):
    """Replaces every measured time by T, keeping table cells at their width."""
    text = re.sub(r"t=\d+\.\ds", "t=T", text)
    text = re.sub(r"(avg|median|max)=\d+\.\ds", r"\1=T", text)
    text = re.sub(r"avg_inner/s=[\d.]+", "avg_inner/s=T", text)
    lines = []
    for line in text.split("\n"):
        cells = line.split(" | ")
        if len(cells) == 9 and re.fullmatch(r"\d+\.\d +", cells[2]):
            cells[2] = "T".ljust(len(cells[2]))
        lines.append(" | ".join(cells))
    return "\n".join(lines)


class SmallBenchmark(BlackBoxTest):
    def setUp(self):
        super().setUp()
        for name in ("lc101.txt", "lr101.txt", "x101.txt", "LC1_2_1.txt"):
            write_file(os.path.join("instances", name), "instance\n")
        write_file("instances/bks_all.txt", BKS)
        write_solver("target/release/dravon", SOLVER)

    def test_whole_output_of_a_mixed_benchmark(self):
        run = run_program("--time-limit", "5", "--jobs", "1")
        self.assertEqual(run.stderr, b"")
        self.assertEqual(mask_timings(run.stdout.decode()), EXPECTED.format(root=ROOT))
        self.assertEqual(run.status, 1)

    def test_all_runs_successful_exit_zero_without_failure_block(self):
        run = run_program("--instances", "lc101", "x101", "--jobs", "2")
        self.assertEqual(run.status, 0)
        self.assertIn(b"Summary: total=2, better=0, equal=1, worse=0, no_bks=1, failed=0\n", run.stdout)
        self.assertNotIn(b"Failures:", run.stdout)

    def test_missing_bks_file_compares_nothing(self):
        os.remove(os.path.join(ROOT, "instances", "bks_all.txt"))
        run = run_program("--groups", "lc1*", "--jobs", "2")
        out = run.stdout.decode()
        self.assertTrue(out.startswith(f"Using BKS file: {ROOT}/instances/bks_all.txt (records=0)\n"))
        self.assertIn("Summary: total=2, better=0, equal=0, worse=0, no_bks=1, failed=1\n", out)
        self.assertNotIn("Overall BKS aggregate", out)
        self.assertEqual(run.status, 1)

    def test_unreadable_bks_file_runs_nothing(self):
        marker = os.path.join(ROOT, "ran")
        write_solver("target/release/dravon", f"touch {marker}\n" + SOLVER)
        write_file("instances/bks_all.txt", b"lc101 10 828.94\n\xff\n")
        run = run_program()
        bks = f"{ROOT}/instances/bks_all.txt"
        self.assertRun(run, 2, stderr=f"[error] failed to read BKS file {bks}: "
                       "stream did not contain valid UTF-8\n".encode())
        self.assertFalse(os.path.exists(marker))


class BrokenOutput(BlackBoxTest):
    def test_a_closed_reader_stops_further_runs_and_is_reported(self):
        started = os.path.join(ROOT, "started")
        for i in range(10):
            write_file(f"instances/lc1{i:02d}.txt", "instance\n")
        write_solver("target/release/dravon", f"""
            echo "$1" >> {started}
            sleep 0.2
            printf 'Vehicles: 1\\nDistance: 2\\n'
            """)
        program = subprocess.Popen([PROGRAM, "--jobs", "1"], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        program.stdout.readline()
        program.stdout.close()
        stderr = program.stderr.read()
        program.stderr.close()
        status = program.wait(timeout=60)
        self.assertEqual((status, stderr), (2, b"[error] failed to write to standard output: "
                                               b"Broken pipe (os error 32)\n"))
        # Depending on when the reader went, the announcement itself failed (nothing ran), or
        # the first progress line did: then its run and at most the one its worker had already
        # begun ran, never the ten.
        runs = []
        if os.path.exists(started):
            with open(started) as handle:
                runs = handle.read().splitlines()
        self.assertLessEqual(len(runs), 2)

if __name__ == "__main__":
    unittest.main()
