"""The program's behaviour at the command line, before any solver runs."""

import unittest

from blackbox import PROGRAM, BlackBoxTest, run_program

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


class CommandLine(BlackBoxTest):
    def test_help_is_printed_alone_and_exits_zero(self):
        for args in (["--help"], ["-h"], ["--jobs", "2", "-h", "--bogus"]):
            with self.subTest(args=args):
                self.assertRun(run_program(*args), 0, HELP.format(PROGRAM).encode())

    def test_help_needs_neither_instances_nor_solver(self):
        import shutil
        from blackbox import ROOT
        shutil.rmtree(ROOT)
        self.assertRun(run_program("--release", "--help"), 0, HELP.format(PROGRAM).encode())

    def test_option_errors_print_one_line_and_exit_two(self):
        cases = [
            (["--jobs", "x"], "invalid --jobs 'x'"),
            (["--jobs", "x", "--help"], "invalid --jobs 'x'"),
            (["LC1"], "unknown argument 'LC1'. Use --help"),
            (["--groups"], "--groups requires at least one value"),
            (["--time-limit"], "missing value for --time-limit"),
            (["--seed-mode", "random"], "invalid --seed-mode 'random', expected offset|fixed"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assertRun(run_program(*args), 2, stderr=f"[error] {message}\n".encode())

    def test_invalid_utf8_arguments_are_replaced_not_fatal(self):
        run = run_program(b"--jobs", b"\xff1")
        self.assertRun(run, 2, stderr="[error] invalid --jobs '\ufffd1'\n".encode())

    def test_empty_instance_directory_selects_nothing(self):
        # Even with --release: nothing is built or checked when there is nothing to run.
        for args in ([], ["--release"], ["--bin", "/nonexistent/solver"]):
            with self.subTest(args=args):
                self.assertRun(run_program(*args), 2, stderr=b"[error] No instances selected\n")


if __name__ == "__main__":
    unittest.main()
