"""Resuming and sorvik_report read a journal through the one reader: fed the same lines, both
programs take the same lines as records, warn of the same malformed lines by the same words,
and stop at the same line of an unknown format."""

import json
import os
import subprocess
import unittest

from blackbox import BlackBoxTest, PROGRAM, require_source_tree_root

require_source_tree_root()

REPORT = os.environ["SORVIK_TEST_REPORT"]

BENCHMARK = {"type": "benchmark", "format": 1, "id": "B0", "host": "h"}


def run_record(**changes):
    record = {"type": "run", "benchmark": "B0", "index": 0, "name": "lc101", "key": "lc101",
              "seed": 42, "time_limit": 5, "initial_method": "legacy", "exit_code": 0,
              "vehicles": 10, "distance": 828.94, "runtime_s": 1.0, "error": None,
              "resumed": False, "resumed_from": None}
    record.update(changes)
    return json.dumps(record)


# (what the line is, the line, what both programs make of it: a record, a warning, or the
# format named in the error that stops the reading)
CASES = [
    ("a run record", run_record(), "record"),
    ("a failed run without numbers", run_record(error="boom", vehicles=None, distance=None),
     "record"),
    ("a run without its runtime", run_record(runtime_s=None), "record"),
    ("a run without its name", run_record(name=None), "record"),
    ("an unknown field", run_record(future={"a": [1, 2]}), "record"),
    ("a record of an unknown type", json.dumps({"type": "note", "text": "x"}), "record"),
    ("a blank line", "   ", "record"),
    ("an end record", json.dumps({"type": "end", "benchmark": "B0", "exit_status": 0}), "record"),
    ("a run without its key", run_record(key=None), "warning"),
    ("a run without its seed", run_record(seed=None), "warning"),
    ("a run without its benchmark", run_record(benchmark=None), "warning"),
    ("a success without its distance", run_record(distance=None), "warning"),
    ("vehicles above 2^31", run_record(vehicles=2 ** 31), "warning"),
    ("vehicles as text", run_record(vehicles="10"), "warning"),
    ("a negative seed", run_record(seed=-1), "warning"),
    ("a distance that is no number", run_record(distance="828.94"), "warning"),
    ("a benchmark record without its id", json.dumps({"type": "benchmark", "format": 1}),
     "warning"),
    ("an end record without its benchmark", json.dumps({"type": "end"}), "warning"),
    ("no type", json.dumps({"benchmark": "B0"}), "warning"),
    ("not JSON", "Vehicles: 10", "warning"),
    ("a line cut off", run_record()[:40], "warning"),
    ("a benchmark record of format 2", json.dumps({"type": "benchmark", "format": 2, "id": "B9"}),
     "2"),
    ("a benchmark record without its format", json.dumps({"type": "benchmark", "id": "B9"}),
     "null"),
    ("a run record of format 2", run_record(format=2), "2"),
]


class SameLinesBothWays(BlackBoxTest):
    def setUp(self):
        super().setUp()
        self.instance = self.write_file("instances/lc101.txt", "instance lc101\n")
        self.bks = self.write_file("bks.txt", "lc101 10 828.94\n")
        self.solver = self.write_solver("solver", "printf 'Vehicles: 10\\nDistance: 828.94\\n'")
        self.journal = self.path("journal.jsonl")

    def journal_notes(self, stderr):
        """The journal's warnings and errors, without the program's other notes."""
        return [line for line in stderr.decode().splitlines()
                if line.startswith(("[warning]", "[error]"))]

    def resume(self):
        environment = dict(os.environ, SORVIK_JOURNAL=self.journal, SORVIK_RESUME="1")
        done = subprocess.run([PROGRAM, "--instances", self.instance, "--bin", self.solver,
                               "--bks-file", self.bks, "--time-limit", "5"],
                              capture_output=True, timeout=60, env=environment,
                              stdin=subprocess.DEVNULL)
        return done.returncode, self.journal_notes(done.stderr)

    def report(self):
        done = subprocess.run([REPORT, "export", "--format", "json", self.journal],
                              capture_output=True, timeout=60, stdin=subprocess.DEVNULL)
        return done.returncode, self.journal_notes(done.stderr)

    def test_both_programs_take_and_refuse_the_same_lines(self):
        for label, line, verdict in CASES:
            with self.subTest(label):
                # The line under test is line 2; a good run after it shows that reading went on.
                with open(self.journal, "w", encoding="utf-8") as handle:
                    handle.write("\n".join([json.dumps(BENCHMARK), line, run_record()]) + "\n")
                if verdict == "record":
                    expected = (0, [])
                elif verdict == "warning":
                    expected = (0, [f"[warning] {self.journal}:2: malformed journal line skipped"])
                else:
                    expected = (2, [f"[error] {self.journal}:2: unknown journal format {verdict}"])
                self.assertEqual(self.report(), expected)
                self.assertEqual(self.resume(), expected)


if __name__ == "__main__":
    unittest.main()
