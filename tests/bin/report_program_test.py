"""sorvik_report through the real program: hand-made journals with known answers, read back
with Python's own parsers."""

import csv
import io
import json
import os
import pty
import re
import select
import subprocess
import unittest

from blackbox import BlackBoxTest

REPORT = os.environ["SORVIK_TEST_REPORT"]


def report(*args, stdin=None, env=None):
    return subprocess.run([REPORT, *args], capture_output=True, timeout=60,
                          input=stdin, env=env)


def benchmark_record(benchmark_id, **fields):
    record = {"type": "benchmark", "format": 1, "id": benchmark_id,
              "started": "2026-12-17T05:00:00.000Z", "host": "h", "harness": "v1",
              "root": "/p", "argv": ["benchmark_sorvik"], "solver": {"path": "/s", "size": 1,
                                                                     "sha256": "ff"},
              "bks_file": "/p/instances/bks_all.txt", "bks_records": 354, "time_limit": 60,
              "seed": 1, "seed_mode": "offset", "initial_method": "default", "jobs": 2,
              "runs": 1, "resumed": 0}
    record.update(fields)
    return record


BKS = {"lc101": (10, 828.94), "lc102": (10, 828.94), "lc201": (3, 591.56),
       "LC1_2_1": (20, 2704.57), "lr101": (19, 1650.80)}


def run_record(benchmark_id, name, vehicles, distance, seed=1, runtime=1.0, error=None,
               index=0, **fields):
    bks = BKS.get(name)
    record = {"type": "run", "benchmark": benchmark_id, "index": index,
              "instance": f"/p/instances/{name}.txt", "instance_sha256": "ab" * 32,
              "name": name, "key": name.lower(), "group": "LC", "seed": seed, "time_limit": 60,
              "initial_method": "default", "solver_sha256": "cd" * 32,
              "exit_code": None if error else 0, "vehicles": vehicles, "distance": distance,
              "main_iters": 10, "ges_runs": 2, "ges_inner_iters": 1000, "runtime_s": runtime,
              "error": error, "bks_vehicles": bks[0] if bks else None,
              "bks_distance": bks[1] if bks else None, "status": "EQUAL",
              "stderr_tail": "boom\n" if error else None, "resumed": False,
              "resumed_from": None, "finished": "2026-12-17T05:01:00.000Z",
              "cpu_user_s": None, "cpu_system_s": None, "max_rss_kib": None, "over_time": None,
              "cpu": None, "check": None, "checked_distance": None, "routes": None,
              "trajectory": None}
    record.update(fields)
    return record


def end_record(benchmark_id):
    return {"type": "end", "benchmark": benchmark_id, "finished": "2026-12-17T06:00:00.000Z",
            "exit_status": 0, "interrupted": None,
            "counts": {"better": 0, "equal": 0, "worse": 0, "no_bks": 0, "failed": 0}}


def lines_of(records):
    return "".join(json.dumps(record, separators=(",", ":")) + "\n" for record in records)


def table(stdout, columns):
    """Rows of the first table with `columns` cells, as stripped cells by first cell."""
    rows = {}
    for line in stdout.decode().splitlines():
        cells = [cell.strip() for cell in line.split(" | ")]
        if len(cells) == columns and not set(line) <= set("-+"):
            rows[cells[0]] = cells
    return rows


class Summary(BlackBoxTest):
    def journal(self, name, records):
        return self.write_file(name, lines_of(records))

    def test_best_mean_and_worst_over_seeds_and_cnv_ctd_per_class(self):
        path = self.journal("j.jsonl", [
            benchmark_record("b1"),
            run_record("b1", "lc101", 10, 828.94, seed=1, runtime=2.0, cpu_user_s=1.5,
                       cpu_system_s=0.25, over_time=False),
            run_record("b1", "lc101", 10, 840.00, seed=2, runtime=4.0, cpu_user_s=3.0,
                       cpu_system_s=0.5, over_time=False),
            # Written before the harness measured CPU time, and without over_time: 65 s is
            # over the limit of 60 s all the same.
            run_record("b1", "lc101", 11, 800.00, seed=3, runtime=6.0),
            run_record("b1", "lc102", None, None, seed=1, runtime=65.0, error="timed out"),
            run_record("b1", "lc102", 10, 828.00, seed=2, runtime=30.0),
            run_record("b1", "LC1_2_1", 21, 2700.0, seed=1),
            end_record("b1"),
        ])
        done = report("summary", path)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        rows = table(done.stdout, 17)
        self.assertEqual(rows["Instance"][:6], ["Instance", "Class", "Runs", "OK", "Best", "Mean"])
        # Best: fewest vehicles, then shortest; mean and worst over the successful runs.
        self.assertEqual(rows["lc101"], ["lc101", "LC1 100", "3", "3", "10/828.94",
                                         "10.33/822.98", "11/800.00", "4.0", "10/828.94", "+0",
                                         "+0.00%", "EQUAL", "+0.33", "-0.72%", "WORSE", "-", "2.6"])
        self.assertEqual(rows["lc102"][2:8], ["2", "1", "10/828.00", "10.00/828.00", "10/828.00",
                                              "47.5"])
        self.assertEqual(rows["lc102"][16], "-")
        self.assertEqual(rows["lc102"][11], "BETTER")
        self.assertEqual(rows["LC1_2_1"][9:12], ["+1", "-0.17%", "WORSE"])
        classes = table(done.stdout, 10)
        # CNV 10 + 10, CTD 828.94 + 828.00; the BKS 20 and 2 * 828.94; both at or better. These
        # records are older than trajectories: no primal integral.
        self.assertEqual(classes["LC1 100"], ["LC1 100", "2", "2", "0", "20", "1656.94", "20",
                                              "1657.88", "2", "-"])
        self.assertEqual(classes["LC1 200"], ["LC1 200", "1", "1", "0", "21", "2700.00", "20",
                                              "2704.57", "0", "-"])
        out = done.stdout.decode()
        self.assertTrue(out.startswith("/s (ff), 60 s per run\n\nInstance "), out)
        self.assertIn("\nInstances: 3, runs: 6, successful: 5, benchmarks: 1\n"
                      "Over time: 1 of 6 runs took longer than their time limit + 5% + 1 s\n"
                      "\nFailed runs: 1\n", out)
        self.assertEqual(table(done.stdout, 5)["lc102"], ["lc102", "b1", "1", "timed out", "boom"])

    def test_a_run_written_without_a_time_shows_none(self):
        # A record from before the harness wrote runtime_s, or made by hand: no field at all.
        untimed = run_record("b1", "lc102", 10, 828.94)
        del untimed["runtime_s"]
        path = self.journal("j.jsonl", [benchmark_record("b1"),
                                        run_record("b1", "lc101", 10, 828.94, runtime=3.0),
                                        run_record("b1", "lc101", 10, 828.94, seed=2,
                                                   runtime=None),
                                        untimed])
        done = report("summary", path)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        rows = table(done.stdout, 17)
        self.assertEqual((rows["lc101"][7], rows["lc102"][7]), ("3.0", "-"))
        page = report("html", path)
        self.assertEqual((page.returncode, page.stderr), (0, b""))
        # The runtime plot: one dot, over the one run with a time; none for lc102.
        self.assertEqual(re.findall(rb"<title>(lc10\d), b1: ([^<]* s over [^<]*)</title>",
                                    page.stdout),
                         [(b"lc101", b"3.0 s over 1 runs")])

    def test_bad_lines_are_skipped_with_a_warning_naming_file_and_line(self):
        good = lines_of([benchmark_record("b1"), run_record("b1", "lc101", 10, 828.94)])
        path = self.write_file("j.jsonl", good + "not json\n" + good[:-1] + "\n{\"type\":\"ru")
        done = report("summary", path)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stderr.decode(),
                         f"[warning] {path}:3: malformed journal line skipped\n"
                         f"[warning] {path}:6: malformed journal line skipped\n")
        self.assertEqual(table(done.stdout, 17)["lc101"][2], "2")

    def test_runs_are_read_from_standard_input_and_several_files(self):
        first = self.journal("a.jsonl", [run_record("a", "lc101", 10, 900.0)])
        done = report("summary", first, "-", "--benchmark", "b", "--benchmark", "a",
                      stdin=lines_of([run_record("b", "lc101", 9, 1000.0)]).encode())
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual(table(done.stdout, 17)["lc101"][2:5], ["2", "2", "9/1000.00"])
        self.assertIn(b"benchmarks: 2\n", done.stdout)

    def test_a_resumed_run_counts_once(self):
        original = run_record("b0", "lc101", 10, 828.94)
        copy = dict(original, benchmark="b1", resumed=True, resumed_from="b0")
        path = self.journal("j.jsonl", [benchmark_record("b0"), original,
                                        benchmark_record("b1"), copy,
                                        run_record("b1", "lc102", 10, 828.94)])
        for selection, runs in (([], "1"), (["--benchmark", "b1"], "1"),
                                (["--benchmark", "b0", "--benchmark", "b1"], "1")):
            with self.subTest(selection=selection):
                done = report("summary", path, *selection)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(table(done.stdout, 17)["lc101"][2], runs)

    def test_bad_input_is_a_clear_error_with_status_2(self):
        empty = self.write_file("empty.jsonl", "")
        only_header = self.journal("header.jsonl", [benchmark_record("b1")])
        future = self.write_file("future.jsonl", lines_of([
            run_record("b1", "lc101", 10, 828.94), benchmark_record("b2", format=2)]))
        good = self.journal("good.jsonl", [run_record("b1", "lc101", 10, 828.94)])
        missing = self.path("missing.jsonl")
        cases = [
            (["summary", missing],
             f"failed to read journal {missing}: No such file or directory (os error 2)"),
            (["summary", self.scratch],
             f"failed to read journal {self.scratch}: Is a directory (os error 21)"),
            (["summary", empty], f"no runs in {empty}"),
            (["export", only_header], f"no runs in {only_header}"),
            (["html", good, future], f"{future}:2: unknown journal format 2"),
            (["summary", good, "--benchmark", "b9"], f"benchmark b9 not found in {good}"),
            (["summary"], "no journal given. Use sorvik_report summary --help"),
            (["tally", good], "unknown command 'tally'. Use sorvik_report --help"),
            ([], "missing command. Use sorvik_report --help"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                done = report(*args)
                self.assertEqual((done.returncode, done.stdout, done.stderr.decode()),
                                 (2, b"", f"[error] {message}\n"))

    def test_help_says_where_journals_come_from(self):
        for args in (["--help"], ["summary", "--help"], ["compare", "-h"], ["export", "--help"],
                     ["html", "--help"]):
            with self.subTest(args=args):
                done = report(*args)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                self.assertIn(b"SORVIK_JOURNAL", done.stdout)
                self.assertIn(b"Exit status", done.stdout)


class Colours(BlackBoxTest):
    def run_in_terminal(self, args, env):
        """Runs the report with standard output on a pseudo-terminal; gives what it printed."""
        main, side = pty.openpty()
        process = subprocess.Popen([REPORT, *args], stdout=side, stderr=subprocess.PIPE,
                                   stdin=subprocess.DEVNULL, env=env)
        os.close(side)
        output = b""
        while True:
            ready, _, _ = select.select([main], [], [], 30)
            self.assertTrue(ready, "no output within 30 s")
            try:
                chunk = os.read(main, 65536)
            except OSError:  # EIO: the terminal's other side is closed
                break
            if not chunk:
                break
            output += chunk
        os.close(main)
        self.assertEqual(process.wait(timeout=30), 0)
        process.stderr.close()
        return output

    def test_better_is_green_and_worse_red_only_in_a_terminal_without_no_color(self):
        path = self.write_file("j.jsonl", lines_of([
            run_record("b1", "lc101", 10, 800.0), run_record("b1", "lc102", 11, 800.0)]))
        env = {key: value for key, value in os.environ.items() if key != "NO_COLOR"}
        coloured = self.run_in_terminal(["summary", path], env)
        self.assertIn(b"\x1b[32mBETTER\x1b[0m", coloured)
        self.assertIn(b"\x1b[31mWORSE\x1b[0m", coloured)
        for label, output in (
                ("NO_COLOR=1", self.run_in_terminal(["summary", path], dict(env, NO_COLOR="1"))),
                ("a pipe", report("summary", path, env=env).stdout),
                ("-o", self.written_to_file(path, env))):
            with self.subTest(label):
                self.assertIn(b"BETTER", output)
                self.assertNotIn(b"\x1b[", output)

    def test_an_empty_no_color_is_no_setting(self):
        path = self.write_file("j.jsonl", lines_of([run_record("b1", "lc101", 10, 800.0)]))
        env = {key: value for key, value in os.environ.items() if key != "NO_COLOR"}
        coloured = self.run_in_terminal(["summary", path], dict(env, NO_COLOR=""))
        self.assertIn(b"\x1b[32mBETTER\x1b[0m", coloured)

    def written_to_file(self, path, env):
        out = self.path("summary.txt")
        self.run_in_terminal(["summary", path, "-o", out], env)
        with open(out, "rb") as handle:
            return handle.read()


class Compare(BlackBoxTest):
    def nine_wins_one_loss(self):
        base, new = [], []
        for number in range(1, 10):
            base.append(run_record("base", f"lc10{number}", 10, 900.0))
            new.append(run_record("new", f"lc10{number}", 10, 850.0))
        base.append(run_record("base", "lc201", 3, 600.0))
        new.append(run_record("new", "lc201", 3, 612.0))
        base.append(run_record("base", "lr101", 19, 1650.8))
        return base, new

    def test_two_journals_give_counts_the_sign_test_and_the_one_sided_instances(self):
        base, new = self.nine_wins_one_loss()
        base_path = self.write_file("base.jsonl", lines_of(base))
        new_path = self.write_file("new.jsonl", lines_of(new))
        done = report("compare", base_path, new_path)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        out = done.stdout.decode()
        self.assertIn("wins 9, ties 0, losses 1\n", out)
        self.assertIn("Sign test: p = 0.0215 (exact, two-sided, over 10 untied instances)\n", out)
        self.assertIn("\nOnly in BASE (1): lr101\n", out)
        rows = table(done.stdout, 7)
        self.assertEqual(rows["lc201"], ["lc201", "LC2 100", "3/600.00", "3/612.00", "+0",
                                         "+2.00%", "WORSE"])
        self.assertEqual(table(done.stdout, 8)["LC1 100"],
                         ["LC1 100", "9", "9", "90", "8100.00", "9", "90", "7650.00"])

    def test_unlike_machines_or_tables_are_warned_of_and_compared_all_the_same(self):
        base, new = self.nine_wins_one_loss()
        machine = {"cpu_model": "AMD EPYC", "logical_cpus": 8, "physical_cores": 4,
                   "memory_bytes": 1 << 34, "kernel": "6.1", "load_average": [0.5, 0.4, 0.3]}
        loaded = dict(machine, cpu_model="Intel Xeon", load_average=[9.5, 6.0, 2.0])
        base_path = self.write_file("base.jsonl", lines_of(
            [benchmark_record("base", machine=machine, bks_sha256="ab" * 32)] + base))
        new_path = self.write_file("new.jsonl", lines_of(
            [benchmark_record("new", machine=loaded, bks_sha256="cd" * 32)] + new))
        plain = report("compare", base_path, new_path)
        self.assertEqual(plain.returncode, 0)
        self.assertEqual(plain.stderr.decode(),
                         '[warning] BASE and NEW ran on different CPU models: BASE "AMD EPYC", '
                         'NEW "Intel Xeon"\n'
                         "[warning] BASE and NEW were judged against different BKS files (by "
                         "SHA-256): BASE abababababab, NEW cdcdcdcdcdcd\n"
                         "[warning] NEW benchmark new started under a load average of 9.50 6.00 "
                         "2.00 with 8 logical CPUs online: other work slowed its runs\n")
        self.assertIn("wins 9, ties 0, losses 1\n", plain.stdout.decode())
        # Two benchmarks of one file: each side is its own benchmark's machine.
        both = self.write_file("both.jsonl", lines_of(
            [benchmark_record("base", machine=machine, bks_sha256="ab" * 32)] + base +
            [benchmark_record("new", machine=machine, bks_sha256="ab" * 32)] + new))
        alike = report("compare", both, "--benchmark", "base", "--benchmark", "new")
        self.assertEqual((alike.returncode, alike.stderr), (0, b""))
        self.assertEqual(alike.stdout.replace(b"BASE base, NEW new", b""),
                         plain.stdout.replace(f"BASE {base_path}, NEW {new_path}".encode(), b""))

    def test_unlike_time_limits_are_warned_of_and_compared_all_the_same(self):
        base, new = self.nine_wins_one_loss()
        base_path = self.write_file("base.jsonl", lines_of(
            [dict(run, time_limit=30) for run in base]))
        new_path = self.write_file("new.jsonl", lines_of(new))
        # One side of two benchmarks that ran 30 s and 60 s, as a label selects them.
        both = self.write_file("both.jsonl", lines_of(
            [benchmark_record("base", time_limit=30, label="old")] +
            [dict(run, time_limit=30) for run in base] +
            [benchmark_record("new", label="old"), benchmark_record("newer")] +
            new + [dict(run, benchmark="newer") for run in new]))
        cases = [
            (["compare", base_path, new_path], 0,
             "[warning] BASE and NEW ran with different time limits: BASE 30 s, NEW 60 s\n"),
            (["compare", "--fail-on-regression", base_path, new_path], 1,
             "[warning] BASE and NEW ran with different time limits: BASE 30 s, NEW 60 s\n"),
            (["compare", both, "--benchmark", "old", "--benchmark", "newer"], 0,
             "[warning] BASE and NEW ran with different time limits: BASE 30 s, 60 s, "
             "NEW 60 s\n"),
        ]
        for args, status, warning in cases:
            with self.subTest(args=args):
                done = report(*args)
                self.assertEqual((done.returncode, done.stderr.decode()), (status, warning))
                self.assertIn(b"Sign test", done.stdout)
        # The comparison itself is the one of sides alike.
        same_limit = self.write_file("base60.jsonl", lines_of(base))
        self.assertEqual(
            report("compare", base_path, new_path).stdout.replace(base_path.encode(), b"BASE"),
            report("compare", same_limit, new_path).stdout.replace(same_limit.encode(), b"BASE"))

    def test_fail_on_regression_gates_either_way(self):
        base, new = self.nine_wins_one_loss()
        base_path = self.write_file("base.jsonl", lines_of(base))
        new_path = self.write_file("new.jsonl", lines_of(new))
        better_only = self.write_file("better.jsonl", lines_of(
            [run_record("new", "lc101", 9, 1000.0)]))
        # Two seeds each: NEW has the better best but the worse mean, so the gate follows --by.
        steady = self.write_file("steady.jsonl", lines_of(
            [run_record("a", "lc101", 10, 900.0), run_record("a", "lc101", 10, 1000.0, seed=2)]))
        erratic = self.write_file("erratic.jsonl", lines_of(
            [run_record("b", "lc101", 10, 890.0), run_record("b", "lc101", 10, 2000.0, seed=2)]))
        cases = [
            (["compare", "--fail-on-regression", base_path, new_path], 1),
            (["compare", base_path, new_path], 0),
            (["compare", base_path, better_only, "--fail-on-regression"], 0),
            (["compare", "--fail-on-regression", steady, erratic], 0),
            (["compare", "--by", "mean", "--fail-on-regression", steady, erratic], 1),
            (["compare", "--by", "best", "--fail-on-regression", erratic, steady], 1),
        ]
        for args, status in cases:
            with self.subTest(args=args):
                done = report(*args)
                self.assertEqual((done.returncode, done.stderr), (status, b""))
                self.assertIn(b"Sign test", done.stdout)

    def test_two_benchmarks_of_one_journal(self):
        base, new = self.nine_wins_one_loss()
        path = self.write_file("both.jsonl", lines_of(base + new))
        done = report("compare", path, "--benchmark", "base", "--benchmark", "new")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertTrue(done.stdout.startswith(b"Comparing best results: BASE base, NEW new\n"))
        self.assertIn(b"wins 9, ties 0, losses 1\n", done.stdout)
        reversed_ = report("compare", "--benchmark", "new", "--benchmark", "base", path)
        self.assertIn(b"wins 1, ties 0, losses 9\n", reversed_.stdout)
        self.assertIn(b"Only in NEW (1): lr101\n", reversed_.stdout)

    def test_nothing_in_common_is_an_error(self):
        a = self.write_file("a.jsonl", lines_of([run_record("a", "lc101", 10, 828.94)]))
        b = self.write_file("b.jsonl", lines_of([run_record("b", "lc102", 10, 828.94)]))
        done = report("compare", a, b)
        self.assertEqual((done.returncode, done.stdout, done.stderr.decode()),
                         (2, b"", f"[error] nothing to compare: no instance has runs in both "
                                  f"{a} and {b}\n"))


class Export(BlackBoxTest):
    def records(self):
        original = run_record("b0", "lc101", 10, 828.9400000000002, index=0, cpu_user_s=0.75,
                              cpu_system_s=0.25, max_rss_kib=2048, over_time=False, cpu=3)
        failed = run_record("b0", "lc102", None, None, index=1, error='exited, "badly"',
                            stderr_tail="line 1, with a comma\r\nline \"2\"\n", exit_code=-1)
        odd = run_record("b0", "lc201", 3, "nan", index=2, runtime=0.30000000000000004)
        copy = dict(original, benchmark="b1", resumed=True, resumed_from="b0")
        fresh = run_record("b1", "lr101", 19, 1650.8, index=1, seed=18446744073709551615,
                           runtime=63.5, over_time=True)
        return [benchmark_record("b0"), original, failed, odd, end_record("b0"),
                benchmark_record("b1", label='tuned, "fast"'), copy, fresh, end_record("b1")]

    def test_csv_reads_back_with_pythons_csv_module(self):
        path = self.write_file("j.jsonl", lines_of(self.records()))
        done = report("export", "--format", "csv", path)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        text = done.stdout.decode()
        # The header and four rows end in CRLF; one more is inside a quoted field.
        self.assertEqual(text.count("\r\n"), 5 + 1)
        self.assertTrue(text.startswith("benchmark,label,index,instance,") and
                        text.endswith("\r\n"))
        self.assertEqual(text.split("\r\n")[0].count(","), 36)
        rows = list(csv.DictReader(io.StringIO(text, newline="")))
        # The copy in b1 is the run of b0: each run once.
        self.assertEqual([row["name"] for row in rows], ["lc101", "lc102", "lc201", "lr101"])
        expected = [r for r in self.records() if r["type"] == "run" and not r["resumed"]]
        # The label of each run's benchmark follows its id; b1 has one.
        self.assertEqual([row["label"] for row in rows], ["", "", "", "tuned, \"fast\""])
        for row, record in zip(rows, expected):
            with self.subTest(name=record["name"]):
                keys = [key for key in record if key != "type"]
                self.assertEqual(list(row), keys[:1] + ["label"] + keys[1:] + ["pi"])
                for key, value in record.items():
                    if key == "type":
                        continue
                    if value is None:
                        self.assertEqual(row[key], "", key)
                    elif isinstance(value, bool):
                        self.assertEqual(row[key], "true" if value else "false", key)
                    elif isinstance(value, float):
                        self.assertEqual(float(row[key]), value, key)  # bit for bit
                    else:
                        self.assertEqual(row[key], str(value), key)

    def test_json_is_one_array_of_the_run_records(self):
        path = self.write_file("j.jsonl", lines_of(self.records()))
        done = report("export", path, "--format", "json", "--benchmark", "b1")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        runs = json.loads(done.stdout)
        # b0 is not selected, so b1's copy is the run.
        expected = [dict([(k, v) for k, v in r.items() if k != "type"] + [("pi", None)])
                    for r in self.records() if r["type"] == "run" and r["benchmark"] == "b1"]
        for run in expected:
            run["label"] = 'tuned, "fast"'
        self.assertEqual(runs, expected)
        self.assertEqual([list(run)[:3] for run in runs], [["benchmark", "label", "index"]] * 2)

    def test_a_selection_without_rows_is_a_valid_empty_export(self):
        # b1's only run is a copy of b0's, and b0's benchmark is read without its runs (lost
        # from the file): there are runs, but none to export.
        copy = dict(run_record("b1", "lc101", 10, 828.94), resumed=True, resumed_from="b0")
        path = self.write_file("j.jsonl", lines_of([benchmark_record("b0"),
                                                    benchmark_record("b1"), copy]))
        full = self.write_file("full.jsonl", lines_of(self.records()))
        for format_, header_lines in (("csv", 1), ("markdown", 2), ("points", 1)):
            with self.subTest(format=format_):
                done = report("export", "--format", format_, path)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                with_rows = report("export", "--format", format_, full).stdout
                self.assertEqual(done.stdout.splitlines(keepends=True),
                                 with_rows.splitlines(keepends=True)[:header_lines])
        done = report("export", "--format", "json", path)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual(json.loads(done.stdout), [])

    def test_markdown_has_one_row_per_run_with_every_field(self):
        path = self.write_file("j.jsonl", lines_of(self.records()))
        out = self.path("runs.md")
        done = report("export", "--format", "markdown", path, "-o", out)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
        with open(out) as handle:
            lines = handle.read().splitlines()
        self.assertEqual(len(lines), 2 + 4)
        for line in lines:
            unescaped = line.replace("\\|", "")
            self.assertEqual(unescaped.count("|"), 38, line)
        self.assertIn("| line 1, with a comma<br>line \"2\"<br> |", lines[3])


class PrimalIntegral(BlackBoxTest):
    """Runs of 60 s whose trajectories reach lc101's BKS (10/828.94) at known moments: the
    primal integral of one at the BKS after t seconds is 10 * t / 60."""

    def records(self):
        def reaching(benchmark, seed, t, name="lc101"):
            # More vehicles than the BKS until t: the cap, 10.
            return run_record(benchmark, name, 10, 828.94, seed=seed,
                              trajectory=[[0.5, 11, 700.0], [t, 10, 828.94]])
        return [benchmark_record("b0"), reaching("b0", 1, 6.0), reaching("b0", 2, 18.0),
                reaching("b0", 1, 30.0, name="lc102"), end_record("b0"),
                benchmark_record("b1"), reaching("b1", 1, 3.0), reaching("b1", 2, 3.0),
                reaching("b1", 1, 30.0 + 3e-8, name="lc102"), end_record("b1")]

    def test_summary_compare_and_export_show_it(self):
        path = self.write_file("j.jsonl", lines_of(self.records()))
        done = report("summary", path, "--benchmark", "b0")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        # lc101: (1 + 3) / 2; lc102: 5; the class: the mean of the two instances.
        self.assertEqual(table(done.stdout, 17)["lc101"][15], "2.00")
        self.assertEqual(table(done.stdout, 17)["lc102"][15], "5.00")
        self.assertEqual(table(done.stdout, 10)["LC1 100"][9], "3.50")

        done = report("compare", "--by", "pi", "--benchmark", "b0", "--benchmark", "b1", path)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        rows = table(done.stdout, 6)
        self.assertEqual(rows["lc101"][2:], ["2.00", "0.50", "-1.50", "BETTER"])
        # 5e-9 apart, more than 1e-9: the later one loses.
        self.assertEqual(rows["lc102"][5], "WORSE")
        self.assertIn(b"wins 1, ties 0, losses 1\n", done.stdout)

        done = report("export", "--format", "points", "--benchmark", "b1", path)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        points = list(csv.reader(io.StringIO(done.stdout.decode(), newline="")))
        self.assertEqual(points[0], ["benchmark", "label", "index", "name", "seed", "t",
                                     "vehicles", "distance"])
        self.assertEqual(points[1:3], [["b1", "", "0", "lc101", "1", "0.5", "11", "700"],
                                       ["b1", "", "0", "lc101", "1", "3", "10", "828.94"]])
        self.assertEqual(len(points), 1 + 6)
        done = report("export", "--format", "csv", "--benchmark", "b0", path)
        rows = list(csv.DictReader(io.StringIO(done.stdout.decode(), newline="")))
        self.assertEqual([float(row["pi"]) for row in rows], [1.0, 3.0, 5.0])
        self.assertEqual(json.loads(rows[0]["trajectory"]), [[0.5, 11, 700.0], [6.0, 10, 828.94]])


if __name__ == "__main__":
    unittest.main()
