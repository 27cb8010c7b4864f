"""The run journal and resuming, through the real program: what a benchmark leaves in the file
named by SORVIK_JOURNAL, read back with Python's own json module, and what SORVIK_RESUME=1
makes of it after a crash or a change."""

import hashlib
import json
import os
import resource
import signal
import struct
import subprocess
import time
import unittest

from blackbox import (BlackBoxTest, PROGRAM, program_environment, require_source_tree_root,
                      run_program)
from program_test import BKS, EXPECTED, SOLVER, mask_timings

require_source_tree_root()

# Distances that a naive writer would round: each must come back as the same double.
EXACT_SOLVER = """
case "$(basename "$1")" in
  lc101.txt) printf 'Vehicles: 10\\nDistance: 828.9400000000001\\n' ;;
  lc102.txt) printf 'Vehicles: 11\\nDistance: 0.1e-310\\n' ;;
  lc103.txt) printf 'Vehicles: 12\\nDistance: 1234567.8912345678\\n' ;;
  lc104.txt) printf 'Vehicles: 13\\nDistance: nan\\n' ;;
esac
"""
EXACT = {"lc101": "828.9400000000001", "lc102": "0.1e-310", "lc103": "1234567.8912345678"}


def read_journal(path):
    with open(path, "rb") as handle:
        return [json.loads(line) for line in handle.read().decode("utf-8").splitlines()]


def bits(number):
    return struct.pack("<d", number)


def sha256(path):
    with open(path, "rb") as handle:
        return hashlib.sha256(handle.read()).hexdigest()


class JournalTest(BlackBoxTest):
    def setUp(self):
        super().setUp()
        self.bks = self.write_file("bks_all.txt", BKS)
        self.journal = self.path("journal.jsonl")

    def instances(self, *names):
        return [self.write_file(f"instances/{name}.txt", f"instance {name}\n") for name in names]

    def benchmark(self, instances, solver, *options, env=None, **kwargs):
        return run_program("--instances", *instances, "--bin", solver, "--bks-file", self.bks,
                           "--time-limit", "5", *options,
                           env={"SORVIK_JOURNAL": self.journal, **(env or {})}, **kwargs)

    def resume(self, instances, solver, *options):
        return self.benchmark(instances, solver, *options, env={"SORVIK_RESUME": "1"})

    def ran(self):
        """The instances the logging solvers were started with, in order, then forgotten."""
        log = self.path("ran.log")
        if not os.path.exists(log):
            return []
        with open(log) as handle:
            names = [os.path.basename(line) for line in handle.read().splitlines()]
        os.remove(log)
        return names

    def logging_solver(self, relative="solver", extra=""):
        return self.write_solver(relative, f"""
            echo "$1" >> {self.path("ran.log")}
            {extra}
            printf 'Vehicles: 3\\nDistance: 7.25\\n'
            """)


class Records(JournalTest):
    def test_a_mixed_benchmark_read_back_with_json(self):
        instances = self.instances("lc101", "lr101", "x101", "LC1_2_1")
        solver = self.write_solver("solver", 'echo "to stderr" >&2\n' + SOLVER)
        run = self.benchmark(instances, solver, "--jobs", "1")
        # Standard output is what it is without a journal, and nothing is added to stderr.
        self.assertEqual((run.status, run.stderr), (1, b""))
        self.assertEqual(mask_timings(run.stdout.decode()), EXPECTED.format(bks=self.bks))

        records = read_journal(self.journal)
        self.assertEqual([r["type"] for r in records], ["benchmark"] + ["run"] * 4 + ["end"])
        benchmark, runs, end = records[0], records[1:5], records[5]
        self.assertEqual(
            {k: benchmark[k] for k in ("format", "bks_file", "bks_records", "time_limit", "seed",
                                       "seed_mode", "initial_method", "jobs", "runs", "resumed")},
            {"format": 1, "bks_file": self.bks, "bks_records": 3, "time_limit": 5, "seed": 42,
             "seed_mode": "offset", "initial_method": "legacy", "jobs": 1, "runs": 4,
             "resumed": 0})
        self.assertEqual(benchmark["argv"][1:3], ["--instances", instances[0]])
        self.assertEqual(benchmark["solver"], {"path": solver, "size": os.path.getsize(solver),
                                               "sha256": sha256(solver)})
        self.assertRegex(benchmark["started"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
        self.assertTrue(benchmark["harness"])

        expected = [
            # index (the run list is in key order), name, seed, exit, vehicles, distance, main,
            # ges runs, inner, status, tail
            (0, "lc101", 42, 0, 10, 828.94, 100, 4, 1000, "EQUAL", None),
            (1, "LC1_2_1", 43, 3, 20, 2704.57, 50, None, 500, "FAILED", "to stderr\n"),
            (2, "lr101", 44, 0, 18, 1700.5, 300, 2, None, "BETTER", None),
            (3, "x101", 45, 0, 5, 100.0, None, None, None, "NO_BKS", None),
        ]
        by_name = {r["name"]: r for r in runs}
        for index, name, seed, code, veh, dist, main, ges, inner, status, tail in expected:
            with self.subTest(name=name):
                record = by_name[name]
                instance = self.path(f"instances/{name}.txt")
                self.assertEqual(
                    (record["benchmark"], record["index"], record["instance"], record["seed"],
                     record["exit_code"], record["vehicles"], record["main_iters"],
                     record["ges_runs"], record["ges_inner_iters"], record["status"],
                     record["stderr_tail"], record["resumed"], record["resumed_from"],
                     record["instance_sha256"], record["solver_sha256"], record["key"]),
                    (benchmark["id"], index, instance, seed, code, veh, main, ges, inner,
                     status, tail, False, None, sha256(instance), sha256(solver), name.lower()))
                self.assertEqual(bits(record["distance"]), bits(dist))
                self.assertEqual(record["error"] is None, status != "FAILED")
        self.assertEqual([r["index"] for r in runs], [0, 1, 2, 3], "jobs=1 arrives in order")
        self.assertEqual(by_name["lr101"]["bks_vehicles"], 19)
        self.assertEqual(bits(by_name["lr101"]["bks_distance"]), bits(1650.7992))
        self.assertEqual(end, {"type": "end", "benchmark": benchmark["id"],
                               "finished": end["finished"], "exit_status": 1,
                               "interrupted": None,
                               "counts": {"better": 1, "equal": 1, "worse": 0, "no_bks": 1,
                                          "failed": 1}})

    def test_a_label_is_kept_in_the_benchmark_record_and_changes_nothing_printed(self):
        instances = self.instances("lc101", "lr101", "x101", "LC1_2_1")
        solver = self.write_solver("solver", SOLVER)
        expected = EXPECTED.format(bks=self.bks)
        for label, env in (("journal and label", {"SORVIK_LABEL": "tuned ñ, \"50%\""}),
                           ("label alone", {"SORVIK_LABEL": "x", "SORVIK_JOURNAL": ""})):
            with self.subTest(label):
                run = self.benchmark(instances, solver, "--jobs", "1", env=env)
                self.assertEqual((run.status, run.stderr), (1, b""))
                self.assertEqual(mask_timings(run.stdout.decode()), expected)
        records = read_journal(self.journal)
        self.assertEqual([r["label"] for r in records if r["type"] == "benchmark"],
                         ['tuned ñ, "50%"'])

    def test_distances_bit_for_bit(self):
        instances = self.instances("lc101", "lc102", "lc103", "lc104")
        run = self.benchmark(instances, self.write_solver("solver", EXACT_SOLVER), "--jobs", "2")
        self.assertEqual(run.status, 0, run.stderr)
        runs = {r["name"]: r for r in read_journal(self.journal) if r["type"] == "run"}
        for name, text in EXACT.items():
            with self.subTest(name=name):
                self.assertEqual(bits(runs[name]["distance"]), bits(float(text)))
        self.assertEqual(runs["lc104"]["distance"], "nan")

    def test_two_benchmarks_appending_at_once_keep_every_line_whole(self):
        marks = self.path("marks")
        os.makedirs(marks)
        # Every run waits until both benchmarks have started one, so that they overlap; each
        # fails with a long standard error, making its record long.
        solver = self.write_solver("solver", f"""
            touch {marks}/$WHO
            while [ ! -e {marks}/A ] || [ ! -e {marks}/B ]; do sleep 0.01; done
            head -c 3000 /dev/zero | tr '\\0' "$WHO" >&2
            exit 1
            """)
        instances = self.instances(*(f"lc1{i:02d}" for i in range(12)))
        args = [PROGRAM, "--instances", *instances, "--bin", solver, "--bks-file", self.bks,
                "--jobs", "2"]
        programs = [subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     stdin=subprocess.DEVNULL,
                                     env=program_environment({"SORVIK_JOURNAL": self.journal,
                                                              "WHO": who}))
                    for who in "AB"]
        self.assertEqual([program.wait(timeout=120) for program in programs], [1, 1])
        records = read_journal(self.journal)  # fails on any line that is not whole
        ids = [r["id"] for r in records if r["type"] == "benchmark"]
        self.assertEqual(len(ids), 2)
        for benchmark_id in ids:
            mine = [r for r in records if r.get("benchmark") == benchmark_id]
            self.assertEqual([r["type"] for r in mine], ["run"] * 12 + ["end"])
            tails = {r["stderr_tail"] for r in mine if r["type"] == "run"}
            self.assertEqual(len(tails), 1)
            self.assertEqual(len(tails.pop()), 2048)


class Errors(JournalTest):
    def test_a_journal_that_cannot_be_opened_or_written_stops_before_any_run(self):
        instances = self.instances("lc101")
        solver = self.logging_solver()
        os.makedirs(self.path("a-directory"))
        cases = [
            (self.path("a-directory"),
             f"failed to open journal {self.path('a-directory')}: Is a directory (os error 21)"),
            (self.path("missing/journal"), f"failed to open journal {self.path('missing/journal')}"
                                           ": No such file or directory (os error 2)"),
            ("/dev/full", "failed to write journal /dev/full: No space left on device "
                          "(os error 28)"),
        ]
        for journal, message in cases:
            with self.subTest(journal=journal):
                run = self.benchmark(instances, solver, env={"SORVIK_JOURNAL": journal})
                self.assertRun(run, 2, f"Using BKS file: {self.bks} (records=3)\n".encode(),
                               f"[error] {message}\n".encode())
                self.assertEqual(self.ran(), [])

    def test_a_write_failing_midway_stops_new_runs_and_reports_the_ended_ones(self):
        instances = self.instances(*(f"lc1{i:02d}" for i in range(10)))
        solver = self.logging_solver()

        # A file-size limit fails writes past it with EFBIG, as a full disk fails them with
        # ENOSPC; SIGXFSZ ignored so that the write fails instead of killing the harness.
        def limit_file_size():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (3000, 3000))

        run = self.benchmark(instances, solver, "--jobs", "1", preexec_fn=limit_file_size)
        self.assertEqual(run.status, 2)
        self.assertEqual(run.stderr, f"[error] failed to write journal {self.journal}: "
                                     "File too large (os error 27)\n".encode())
        ran = self.ran()
        # The run whose record failed, and at most the one its worker had already taken.
        self.assertLess(len(ran), 10)
        stdout = run.stdout.decode()
        self.assertEqual(stdout.count("ok   veh=3"), len(ran))
        self.assertIn(f"Summary: total={len(ran)}, ", stdout)
        self.assertEqual(os.path.getsize(self.journal), 3000)

    def test_an_unknown_format_is_an_error_naming_it(self):
        self.write_file("journal.jsonl", '{"type":"benchmark","format":99,"id":"x"}\n')
        solver = self.logging_solver()
        run = self.resume(self.instances("lc101"), solver)
        self.assertRun(run, 2, f"Using BKS file: {self.bks} (records=3)\n".encode(),
                       f"[error] {self.journal}:1: unknown journal format 99\n".encode())
        self.assertEqual(self.ran(), [])


class Resume(JournalTest):
    def test_a_killed_benchmark_resumed_runs_only_what_was_missing(self):
        instances = self.instances("lc101", "lc102", "lc103", "lc104")
        block = self.write_file("block", "")
        pid_file = self.path("solver.pid")
        # lc103 holds its run until the test has killed the harness.
        solver = self.logging_solver(extra=f"""
            case "$1" in *lc103.txt)
              if [ -e {block} ]; then echo $$ > {pid_file}.tmp; mv {pid_file}.tmp {pid_file}
                while [ -e {block} ]; do sleep 0.01; done; exit 9; fi ;;
            esac""")
        harness = subprocess.Popen(
            [PROGRAM, "--instances", *instances, "--bin", solver, "--bks-file", self.bks,
             "--time-limit", "5", "--jobs", "1"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            stdin=subprocess.DEVNULL, env=program_environment({"SORVIK_JOURNAL": self.journal}))
        deadline = time.monotonic() + 60
        while not os.path.exists(pid_file) and time.monotonic() < deadline:
            time.sleep(0.01)
        with open(pid_file) as handle:
            solver_pid = int(handle.read())
        harness.kill()
        harness.wait(timeout=60)
        # Nobody is left to stop the orphaned solver: the test does.
        os.remove(block)
        self.assertEqual(self.ran(), ["lc101.txt", "lc102.txt", "lc103.txt"])
        killed = read_journal(self.journal)
        self.assertEqual([r["type"] for r in killed], ["benchmark", "run", "run"])
        try:
            os.kill(solver_pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

        run = self.resume(instances, solver, "--jobs", "1")
        self.assertEqual(run.stderr, f"[resume] 2 of 4 runs taken from {self.journal}\n".encode())
        self.assertEqual(run.status, 0)
        self.assertEqual(self.ran(), ["lc103.txt", "lc104.txt"])
        lines = run.stdout.decode().splitlines()
        self.assertEqual([line[:16] for line in lines[2:6]],
                         ["[  1/4] lc101   ", "[  2/4] lc102   ", "[  3/4] lc103   ",
                          "[  4/4] lc104   "])
        self.assertEqual([line.split(" | ")[0].strip() for line in lines[9:13]],
                         ["lc101", "lc102", "lc103", "lc104"])
        self.assertIn("Summary: total=4, better=1, equal=0, worse=0, no_bks=3, failed=0", lines)

        records = read_journal(self.journal)[3:]
        self.assertEqual([r["type"] for r in records], ["benchmark"] + ["run"] * 4 + ["end"])
        self.assertEqual(records[0]["resumed"], 2)
        self.assertEqual([(r["index"], r["resumed"], r["resumed_from"]) for r in records[1:5]],
                         [(0, True, killed[0]["id"]), (1, True, killed[0]["id"]),
                          (2, False, None), (3, False, None)])
        self.assertEqual([r["runtime_s"] for r in records[1:3]],
                         [r["runtime_s"] for r in killed[1:3]])

    def test_a_changed_solver_or_instance_file_is_run_again(self):
        def edit_instance(instances, solver):
            with open(instances[1], "a") as handle:
                handle.write("changed\n")

        def edit_solver(instances, solver):
            with open(solver, "a") as handle:
                handle.write("# changed\n")

        def nothing(instances, solver):
            pass

        cases = [("nothing changed", nothing, []),
                 ("instance changed", edit_instance, ["lc102.txt"]),
                 ("solver changed", edit_solver, ["lc101.txt", "lc102.txt", "lc103.txt"])]
        for label, edit, run_again in cases:
            with self.subTest(label):
                if os.path.exists(self.journal):
                    os.remove(self.journal)
                instances = self.instances("lc101", "lc102", "lc103")
                solver = self.logging_solver()
                self.assertEqual(self.benchmark(instances, solver, "--jobs", "1").status, 0)
                self.ran()
                edit(instances, solver)
                run = self.resume(instances, solver, "--jobs", "1")
                self.assertEqual(run.status, 0)
                self.assertEqual(self.ran(), run_again)
                self.assertEqual(run.stderr, f"[resume] {3 - len(run_again)} of 3 runs taken "
                                             f"from {self.journal}\n".encode())

    def test_a_wrapper_configured_another_way_is_run_again_under_its_own_label(self):
        instances = self.instances("lc101", "lc102")
        # A wrapper whose one setting comes from the environment; its file never changes.
        wrapper = self.logging_solver(extra='[ -x "$WRAPPED" ] || exit 3')
        good = self.write_solver("good", "exit 0")
        configurations = [
            # label, WRAPPED, runs of the solver, exit status
            ("good", good, ["lc101.txt", "lc102.txt"], 0),
            ("missing", self.path("nowhere"), ["lc101.txt", "lc102.txt"], 1),
            ("good", self.path("nowhere"), [], 0),  # taken from the first benchmark
        ]
        for label, wrapped, ran, status in configurations:
            with self.subTest(label=label, wrapped=wrapped):
                run = self.benchmark(instances, wrapper, "--jobs", "1",
                                     env={"SORVIK_RESUME": "1", "SORVIK_LABEL": label,
                                          "WRAPPED": wrapped})
                self.assertEqual((run.status, self.ran()), (status, ran), run.stderr)
        benchmarks = [r for r in read_journal(self.journal) if r["type"] == "benchmark"]
        self.assertEqual([(b["label"], b["resumed"]) for b in benchmarks],
                         [("good", 0), ("missing", 0), ("good", 2)])

    def test_a_label_with_a_control_character_stops_before_anything_runs(self):
        solver = self.logging_solver()
        for label in ("two\nlines", "bell\a", "c1\u0085"):
            with self.subTest(label=label):
                run = self.benchmark(self.instances("lc101"), solver,
                                     env={"SORVIK_LABEL": label})
                self.assertEqual((run.status, run.stdout), (2, b""))
                self.assertTrue(run.stderr.startswith(b"[error] invalid SORVIK_LABEL value '"),
                                run.stderr)
                self.assertEqual(run.stderr.count(b"\n"), 1)
                self.assertEqual((self.ran(), os.path.exists(self.journal)), ([], False))

    def test_failed_runs_are_run_again(self):
        instances = self.instances("lc101", "lc102")
        solver = self.logging_solver(extra='case "$1" in *lc102.txt) [ -e ' +
                                     self.path("fixed") + " ] || exit 1 ;; esac")
        self.assertEqual(self.benchmark(instances, solver, "--jobs", "1").status, 1)
        self.ran()
        self.write_file("fixed", "")
        run = self.resume(instances, solver, "--jobs", "1")
        self.assertEqual((run.status, self.ran()), (0, ["lc102.txt"]))

    def test_a_truncated_last_line_is_skipped_with_a_warning(self):
        instances = self.instances("lc101", "lc102", "lc103")
        solver = self.logging_solver()
        self.assertEqual(self.benchmark(instances, solver, "--jobs", "1").status, 0)
        self.ran()
        # Keep the benchmark and two runs, and half of the third run's line: a harness killed
        # in the middle of its write.
        with open(self.journal, "rb") as handle:
            lines = handle.read().splitlines(keepends=True)
        with open(self.journal, "wb") as handle:
            handle.write(b"".join(lines[:3]) + lines[3][:len(lines[3]) // 2])
        run = self.resume(instances, solver, "--jobs", "1")
        self.assertEqual(run.stderr, f"[warning] {self.journal}:4: malformed journal line "
                                     f"skipped\n[resume] 2 of 3 runs taken from {self.journal}"
                                     "\n".encode())
        self.assertEqual((run.status, self.ran()), (0, ["lc103.txt"]))
        with open(self.journal, "rb") as handle:
            after = handle.read().splitlines()
        self.assertEqual(after[3], lines[3][:len(lines[3]) // 2])
        # The torn line was ended before the new benchmark's first record.
        self.assertEqual([json.loads(line)["type"] for line in after[4:]],
                         ["benchmark", "run", "run", "run", "end"])


if __name__ == "__main__":
    unittest.main()
