"""The bundled instances, table and reference solver through the real program."""

import os
import re
import shutil
import subprocess
import unittest

from blackbox import BlackBoxTest, PROGRAM, ROOT, require_source_tree_root, run_program

require_source_tree_root()

SOLVER = os.environ["SORVIK_TEST_SOLVER"]


def table_rows(stdout):
    """The results table's rows as lists of stripped cells, by instance name."""
    rows = {}
    for line in stdout.splitlines():
        cells = [cell.strip() for cell in line.split(" | ")]
        if len(cells) == 9 and cells[0] != "Instance":
            rows[cells[0]] = cells
    return rows


class ReferenceSolver(unittest.TestCase):
    def test_two_real_instances_are_solved_and_judged_against_the_bundled_table(self):
        run = subprocess.run([PROGRAM, "--instances", "lc101", "LC1_2_1", "--time-limit", "1",
                              "--jobs", "2", "--bin", SOLVER],
                             capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL)
        self.assertEqual((run.returncode, run.stderr), (0, ""), run.stdout)
        self.assertIn(f"Using BKS file: {ROOT}/instances/bks_all.txt (records=354)\n", run.stdout)
        progress = re.findall(r"^\[  \d/2\] (\S+) +(\S+) +veh=(\S+) dist=(\S+) ", run.stdout, re.M)
        self.assertEqual(sorted(name for name, *_ in progress), ["LC1_2_1", "lc101"])
        for name, status, vehicles, distance in progress:
            with self.subTest(name=name):
                self.assertEqual(status, "ok")
                self.assertGreater(int(vehicles), 0)
                self.assertGreater(float(distance), 0)
        rows = table_rows(run.stdout)
        self.assertEqual(rows["lc101"][5], "10/828.94")
        self.assertEqual(rows["LC1_2_1"][5], "20/2704.57")
        for name in ("lc101", "LC1_2_1"):
            with self.subTest(name=name):
                self.assertIn(rows[name][8], ("BETTER", "EQUAL", "WORSE"))
        self.assertIn("failed=0\n", run.stdout)
        self.assertIn("Overall BKS aggregate: compared=2,", run.stdout)


class MalformedInstance(BlackBoxTest):
    def test_a_malformed_instance_fails_its_run_only(self):
        good = self.path("lc101.txt")
        shutil.copy(os.path.join(ROOT, "instances", "lc101.txt"), good)
        bad = self.write_file("lc102.txt", "25\t200\t1\n0\t40\t50\t0\t0\t1236\t0\t0\t0\n1\tx\n")
        run = run_program("--instances", good, bad, "--bks-file", self.path("none.txt"),
                          "--time-limit", "1", "--jobs", "2", "--bin", SOLVER)
        out = run.stdout.decode()
        self.assertEqual((run.status, run.stderr), (1, b""), out)
        rows = table_rows(out)
        self.assertEqual(rows["lc101"][8], "NO_BKS")
        self.assertEqual(rows["lc102"][8], "FAILED")
        self.assertTrue(out.endswith("\nFailures:\n  - lc102: solver exited with code 2\n"), out)


if __name__ == "__main__":
    unittest.main()
