"""Stopping a benchmark from the outside, and solvers that do not end as they should: through
the real program, with stand-in solvers that tell the test their pids through a FIFO."""

import fcntl
import json
import os
import re
import resource
import signal
import time
import unittest

from blackbox import BlackBoxTest, alive, require_source_tree_root, start_program, still_running

require_source_tree_root()

BKS = "Instance Vehicles Distance\n"
RESULT = "printf 'Vehicles: 1\\nDistance: 2\\n'"
# How long a stopped benchmark waits for a reader of its standard output that takes nothing, as
# docs/stopping.md gives it.
PATIENCE = 2.0
F_SETPIPE_SZ = 1031


def progress_lines(stdout):
    return re.findall(rb"^\[ *\d+/\d+\] .*$", stdout, re.MULTILINE)


def table_rows(stdout):
    """The first cell of every row of the results table."""
    table = stdout.split(b"\n\nSummary:")[0].split(b"\n---")[-1]
    return [row.split(b" | ")[0].strip() for row in table.strip(b"\n").split(b"\n")[1:]]


class StopTest(BlackBoxTest):
    def setUp(self):
        super().setUp()
        self.bks = self.write_file("bks.txt", BKS)
        self.started = self.line_fifo("started")

    def instances(self, count):
        return [self.write_file(f"lc1{i:02d}.txt", "instance\n") for i in range(count)]

    def benchmark(self, instances, solver, *extra, **popen):
        return start_program("--instances", *instances, "--bin", solver, "--bks-file", self.bks,
                             *extra, **popen)

    def finish(self, program, timeout=60):
        stdout, stderr = program.communicate(timeout=timeout)
        return program.returncode, stdout, stderr

    def assertAllGone(self, pids):
        self.assertEqual(still_running(pids), [])


class Interruption(StopTest):
    def test_each_stop_signal_reports_the_ended_runs_and_leaves_no_process(self):
        # Each solver starts a helper in the background; a non-interactive shell starts it with
        # SIGINT ignored, so the group must still be cleared once the solver has gone.
        solver = self.write_solver("solver", f"""
            sleep 1000 &
            echo "$(basename "$1" .txt) $$ $!" >> {self.started.path}
            wait
            """)
        for number, name in ((signal.SIGINT, "SIGINT"), (signal.SIGTERM, "SIGTERM"),
                             (signal.SIGHUP, "SIGHUP")):
            with self.subTest(signal=name):
                instances = self.instances(3)
                program = self.benchmark(instances, solver, "--jobs", "2")
                seen = self.started.lines(2)
                program.send_signal(number)
                status, stdout, stderr = self.finish(program)
                self.assertEqual((status, stderr), (
                    128 + number, f"[error] interrupted by {name}: 1 of 3 runs not started\n"
                    .encode()))
                ran = sorted(words[0].encode() for words in seen)
                self.assertEqual(sorted(table_rows(stdout)), ran)
                self.assertEqual(len(progress_lines(stdout)), 2)
                self.assertTrue(all(b" fail " in line for line in progress_lines(stdout)))
                self.assertIn(b"\nSummary: total=2, better=0, equal=0, worse=0, no_bks=0, "
                              b"failed=2\n", stdout)
                self.assertEqual(stdout.count(b": solver exited with code -1\n"), 2)
                self.assertAllGone(int(pid) for words in seen for pid in words[1:])

    def test_the_journal_ends_with_the_signal_that_stopped_the_benchmark(self):
        solver = self.write_solver("solver", f"""
            echo "$(basename "$1" .txt) $$" >> {self.started.path}
            sleep 1000
            """)
        journal = os.path.join(self.scratch, "runs.jsonl")
        program = self.benchmark(self.instances(3), solver, "--jobs", "2",
                                 env=dict(os.environ, SORVIK_JOURNAL=journal))
        seen = self.started.lines(2)
        program.send_signal(signal.SIGTERM)
        status, _, _ = self.finish(program)
        self.assertEqual(status, 128 + signal.SIGTERM)
        with open(journal) as handle:
            records = [json.loads(line) for line in handle]
        self.assertEqual([r["type"] for r in records], ["benchmark", "run", "run", "end"])
        self.assertEqual((records[-1]["interrupted"], records[-1]["exit_status"]),
                         ("SIGTERM", 128 + signal.SIGTERM))
        self.assertAllGone(int(words[1]) for words in seen)

    def test_a_second_signal_kills_what_ignored_the_first(self):
        # The solver notes each signal it gets and carries on. It waits with the builtin: a
        # shell runs a trap only once a foreground command has ended, and a sleep started just
        # after the signal came would never end.
        solver = self.write_solver("solver", f"""
            trap 'echo "signalled $$" >> {self.started.path}' INT TERM HUP
            echo "started $$" >> {self.started.path}
            while :; do sleep 1000 & wait; done
            """)
        program = self.benchmark(self.instances(2), solver, "--jobs", "1")
        [[_, pid]] = self.started.lines(1)
        program.send_signal(signal.SIGTERM)
        self.assertEqual(self.started.lines(1), [["signalled", pid]])
        program.send_signal(signal.SIGINT)
        status, stdout, stderr = self.finish(program)
        # The first signal names the interruption.
        self.assertEqual((status, stderr),
                         (143, b"[error] interrupted by SIGTERM: 1 of 2 runs not started\n"))
        self.assertEqual(table_rows(stdout), [b"lc100"])
        self.assertAllGone([int(pid)])

    def test_a_signal_before_the_runs_prints_nothing_more_and_runs_nothing(self):
        solver = self.write_solver("solver", f"echo \"$$\" >> {self.started.path}\n{RESULT}\n")
        bks = self.path("bks-fifo")
        os.mkfifo(bks)
        program = start_program("--instances", *self.instances(2), "--bin", solver,
                                "--bks-file", bks)
        # Opening the FIFO returns once the program has opened it to load the table, and the
        # load then waits for lines that never come.
        with open(bks, "w"):
            program.send_signal(signal.SIGTERM)
            status, stdout, stderr = self.finish(program)
        self.assertEqual((status, stdout, stderr),
                         (143, b"", b"[error] interrupted by SIGTERM: 2 of 2 runs not started\n"))
        os.write(self.started.fd, b"none\n")
        self.assertEqual(self.started.lines(1), [["none"]])

    def test_a_signal_during_the_release_build_is_passed_on_to_it(self):
        self.write_solver("bin/cargo", f"""
            sleep 1000 &
            echo "$$ $!" >> {self.started.path}
            wait
            """)
        environment = dict(os.environ, PATH=self.path("bin") + ":" + os.environ["PATH"])
        program = self.benchmark(self.instances(1), self.path("target/missing"), "--release",
                                 env=environment)
        [pids] = self.started.lines(1)
        program.send_signal(signal.SIGINT)
        status, stdout, stderr = self.finish(program)
        self.assertEqual((status, stdout, stderr),
                         (130, b"[build] cargo build --release\n",
                          b"[error] interrupted by SIGINT: 1 of 1 runs not started\n"))
        self.assertAllGone(int(pid) for pid in pids)

    def start_large_report(self, count):
        """A benchmark whose report is far larger than a pipe holds (long names, a failure
        each), read up to the table's head: the program is then still writing it."""
        instances = [self.write_file(f"lc1{'x' * 240}{i:03d}.txt", "instance\n")
                     for i in range(count)]
        solver = self.write_solver("solver", "exit 1\n")
        program = self.benchmark(instances, solver, "--jobs", "2")
        stdout = b""
        while b"\nInstance " not in stdout:
            chunk = os.read(program.stdout.fileno(), 65536)
            self.assertNotEqual(chunk, b"", "the table never came")
            stdout += chunk
        return program, stdout

    def test_a_signal_while_the_report_prints_keeps_the_report_whole(self):
        count = 300
        program, stdout = self.start_large_report(count)
        read_before = len(stdout)
        program.send_signal(signal.SIGTERM)
        status, rest, stderr = self.finish(program)
        stdout += rest
        # More was left than the pipe and the program's buffer hold: it was still writing.
        self.assertGreater(len(stdout), read_before + 65536 + 8192)
        self.assertEqual((status, stderr),
                         (143, f"[error] interrupted by SIGTERM: 0 of {count} runs not started\n"
                          .encode()))
        self.assertEqual(len(table_rows(stdout)), count)
        self.assertEqual(stdout.count(b": solver exited with code 1\n"), count)
        self.assertTrue(stdout.endswith(b": solver exited with code 1\n"))

    def test_a_reader_that_takes_nothing_after_a_signal_is_given_up_on(self):
        # Each case: what the solvers do, how many runs on how many workers, where the reader is
        # when the signal comes (after the line holding the marker), and whether it reads on,
        # slowly, after it.
        exits = "exit 1"
        waits = "exec sleep 1000"
        cases = (
            ("stops reading during the table", exits, 80, 4, b"\nInstance ", False),
            ("reads the table slowly", exits, 80, 4, b"\nInstance ", True),
            ("stops reading while the runs end", waits, 40, 40, b"Running ", False),
        )
        for case, (name, solver_body, count, jobs, marker, reads_on) in enumerate(cases):
            with self.subTest(name):
                started = self.line_fifo(f"started-{case}")
                solver = self.write_solver(f"solver-{case}", f"""
                    echo "$$" >> {started.path}
                    {solver_body}
                    """)
                instances = [self.write_file(f"{name}/lc1{'x' * 240}{i:03d}.txt", "instance\n")
                             for i in range(count)]
                journal = self.path(f"{name}.jsonl")
                # As a pipe that a pager or a stalled log reader holds: a small one, so that
                # what is left of the report is many times what it holds.
                read_end, write_end = os.pipe()
                self.addCleanup(os.close, read_end)
                fcntl.fcntl(write_end, F_SETPIPE_SZ, 4096)
                program = self.benchmark(instances, solver, "--jobs", str(jobs), stdout=write_end,
                                         env=dict(os.environ, SORVIK_JOURNAL=journal))
                os.close(write_end)
                self.addCleanup(lambda program=program: program.poll() is None and program.kill())
                stdout = b""
                while marker not in stdout or not stdout.split(marker, 1)[1].count(b"\n"):
                    chunk = os.read(read_end, 65536)
                    self.assertNotEqual(chunk, b"", f"{marker} never came")
                    stdout += chunk
                # Solvers that wait must all be running, so that all end on the signal.
                pids = [int(words[0]) for words in started.lines(jobs)]

                sent = time.monotonic()
                program.send_signal(signal.SIGHUP)
                if reads_on:
                    # A slow reader: a little at a time, never idle for long.
                    while chunk := os.read(read_end, 1024):
                        stdout += chunk
                        time.sleep(0.1)
                status = program.wait(timeout=60)
                elapsed = time.monotonic() - sent
                stderr = program.stderr.read()
                program.stderr.close()
                stdout += b"".join(iter(lambda: os.read(read_end, 65536), b""))
                pids += [int(words[0]) for words in started.lines(count - jobs)]

                self.assertEqual((status, stderr), (
                    128 + signal.SIGHUP,
                    f"[error] interrupted by SIGHUP: 0 of {count} runs not started\n".encode()))
                whole = (len(progress_lines(stdout)) == count and
                         len(table_rows(stdout)) == count and b"\nSummary: " in stdout and
                         stdout.count(b": solver exited with code ") == count)
                self.assertEqual(whole, reads_on)
                if reads_on:
                    # Longer than any fixed bound from the signal: only the reader's pace ends it.
                    self.assertGreater(elapsed, PATIENCE + 1)
                else:
                    self.assertGreaterEqual(elapsed, PATIENCE)
                    self.assertLess(elapsed, PATIENCE + 1)
                with open(journal) as handle:
                    records = [json.loads(line) for line in handle]
                self.assertEqual([r["type"] for r in records],
                                 ["benchmark"] + ["run"] * count + ["end"])
                self.assertEqual((records[-1]["interrupted"], records[-1]["exit_status"]),
                                 ("SIGHUP", 128 + signal.SIGHUP))
                self.assertAllGone(pids)

    def test_a_second_signal_ends_a_report_that_nobody_reads(self):
        count = 300
        program, _ = self.start_large_report(count)
        # Two different signals, since two of a kind may arrive as one; either may come first.
        program.send_signal(signal.SIGTERM)
        program.send_signal(signal.SIGINT)
        stderr = program.stderr.read()
        status = program.wait(timeout=60)
        program.stdout.close()
        program.stderr.close()
        name = {130: "SIGINT", 143: "SIGTERM"}.get(status, "?")
        self.assertEqual(stderr, f"[error] interrupted by {name}: 0 of {count} runs not started\n"
                         .encode())


class HostileSurroundings(StopTest):
    def test_a_launcher_that_ignores_sigchld_changes_nothing(self):
        # The solver's own child must be waited for as well: its exit code is the vehicles.
        solver = self.write_solver("solver", "(exit 7)\nprintf 'Vehicles: %s\\nDistance: 2\\n' $?\n")
        program = self.benchmark(self.instances(3), solver, "--jobs", "2",
                                 preexec_fn=lambda: signal.signal(signal.SIGCHLD, signal.SIG_IGN))
        status, stdout, stderr = self.finish(program)
        self.assertEqual((status, stderr), (0, b""))
        lines = progress_lines(stdout)
        self.assertEqual(len(lines), 3)
        self.assertTrue(all(b" ok   veh=7 dist=2.00 " in line for line in lines), lines)

    def test_a_signal_the_launcher_ignores_passes_the_benchmark_by(self):
        # As under nohup: a hangup must neither stop the benchmark nor reach its solvers, while
        # SIGTERM, which the launcher left alone, still stops it.
        gate = os.path.join(self.scratch, "gate")
        solver = self.write_solver("solver", f"""
            echo "$(basename "$1" .txt) $$" >> {self.started.path}
            while [ ! -e {gate} ]; do sleep 0.01; done
            {RESULT}
            """)
        program = self.benchmark(self.instances(2), solver, "--jobs", "2",
                                 preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
        self.started.lines(2)
        program.send_signal(signal.SIGHUP)
        self.write_file("gate", "")
        status, stdout, stderr = self.finish(program)
        self.assertEqual((status, stderr), (0, b""))
        self.assertEqual(len(progress_lines(stdout)), 2)
        self.assertTrue(all(b" ok " in line for line in progress_lines(stdout)))

        os.remove(gate)
        program = self.benchmark(self.instances(2), solver, "--jobs", "2",
                                 preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
        seen = self.started.lines(2)
        program.send_signal(signal.SIGTERM)
        status, _, stderr = self.finish(program)
        self.assertEqual((status, stderr), (
            128 + signal.SIGTERM, b"[error] interrupted by SIGTERM: 0 of 2 runs not started\n"))
        self.assertAllGone(int(words[1]) for words in seen)

    def test_a_helper_holding_the_output_does_not_hold_the_run(self):
        solver = self.write_solver("solver", f"""
            sleep 30 &
            echo "$!" >> {self.started.path}
            {RESULT}
            """)
        program = self.benchmark(self.instances(1), solver)
        [[helper]] = self.started.lines(1)
        self.addCleanup(lambda: alive(int(helper)) and os.kill(int(helper), signal.SIGKILL))
        status, stdout, stderr = self.finish(program)
        self.assertEqual((status, stderr), (0, b""))
        [line] = progress_lines(stdout)
        self.assertIn(b" ok   veh=1 dist=2.00 ", line)
        self.assertLess(float(re.search(rb"t=(\d+\.\d)s", line).group(1)), 2.0)

    def test_a_signal_watcher_that_cannot_start_its_thread_says_so_as_a_worker_would(self):
        # Every thread gets a stack the size of the limit, and a system that does not promise
        # more memory than it has refuses a stack larger than its memory and swap together:
        # the first thread the program starts, the signal watcher, cannot be had.
        with open("/proc/meminfo") as handle:
            kib = {line.split(":")[0]: int(line.split()[1]) for line in handle}
        stack = 4 * 1024 * (kib["MemTotal"] + kib["SwapTotal"])
        solver = self.write_solver("solver", f"echo \"$$\" >> {self.started.path}\n{RESULT}\n")
        program = self.benchmark(self.instances(1), solver, preexec_fn=lambda: resource.setrlimit(
            resource.RLIMIT_STACK, (stack, resource.getrlimit(resource.RLIMIT_STACK)[1])))
        status, stdout, stderr = self.finish(program)
        if status == 0:
            self.skipTest(f"this system starts a thread with a stack of {stack} bytes")
        if b"Sanitizer" in stderr:
            self.skipTest(f"a sanitizer's runtime cannot lay out its memory beside a stack limit "
                          f"of {stack} bytes: {stderr!r}")
        self.assertEqual((status, stdout, stderr), (
            2, b"", b"[error] failed to spawn thread: Resource temporarily unavailable "
            b"(os error 11)\n"))
        os.write(self.started.fd, b"none\n")
        self.assertEqual(self.started.lines(1), [["none"]])

    def test_kill_after_stops_a_solver_even_when_it_ignores_sigterm(self):
        # One solver ignores SIGTERM; the other takes it but leaves a helper that ignores it.
        solver = self.write_solver("solver", f"""
            case "$1" in
              *lc100*) trap '' TERM
                       echo "$$" >> {self.started.path} ;;
              *) (trap '' TERM; exec sleep 1000) >/dev/null 2>&1 &
                 echo "$$ $!" >> {self.started.path} ;;
            esac
            {RESULT}
            sleep 1000
            """)
        program = self.benchmark(self.instances(2), solver, "--jobs", "2",
                                 env=dict(os.environ, SORVIK_KILL_AFTER="1"))
        pids = [int(pid) for words in self.started.lines(2) for pid in words]
        status, stdout, stderr = self.finish(program)
        self.assertEqual((status, stderr), (1, b""))
        self.assertIn(b"  - lc100: solver killed after 1 s (SORVIK_KILL_AFTER)\n", stdout)
        self.assertIn(b"  - lc101: solver killed after 1 s (SORVIK_KILL_AFTER)\n", stdout)
        times = {line.split()[2]: float(re.search(rb"t=(\d+\.\d)s", line).group(1))
                 for line in progress_lines(stdout)}
        # SIGTERM at 1 s ended one; the other only went with SIGKILL 5 s later.
        self.assertGreaterEqual(times[b"lc101"], 1.0)
        self.assertLess(times[b"lc101"], 6.0)
        self.assertGreaterEqual(times[b"lc100"], 6.0)
        self.assertAllGone(pids)


class ManyWorkers(StopTest):
    WORKERS = 200

    def limit_files(self, soft, hard):
        return lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))

    def test_the_soft_limit_of_open_files_is_raised_for_many_workers(self):
        hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
        if hard != resource.RLIM_INFINITY and hard < 16 + 4 * self.WORKERS:
            self.skipTest(f"the hard limit of open files ({hard}) is too low")
        release = self.line_fifo("release")
        # Every solver waits until all have started, so that all hold their pipes at once.
        solver = self.write_solver("solver", f"""
            echo "$$" >> {self.started.path}
            read line < {release.path}
            {RESULT}
            """)
        program = self.benchmark(self.instances(self.WORKERS), solver, "--jobs",
                                 str(self.WORKERS), preexec_fn=self.limit_files(64, hard))
        self.started.lines(self.WORKERS)
        os.write(release.fd, b"go\n" * self.WORKERS)
        status, stdout, stderr = self.finish(program)
        self.assertEqual((status, stderr), (0, b""))
        lines = progress_lines(stdout)
        self.assertEqual(len(lines), self.WORKERS)
        self.assertTrue(all(b" ok " in line for line in lines))

    def test_too_many_workers_for_the_hard_limit_is_said_before_the_runs(self):
        solver = self.write_solver("solver", RESULT + "\n")
        program = self.benchmark(self.instances(self.WORKERS), solver, "--jobs", "300",
                                 preexec_fn=self.limit_files(64, 64))
        status, stdout, stderr = self.finish(program)
        self.assertEqual((status, stdout, stderr), (
            2, f"Using BKS file: {self.bks} (records=0)\n".encode(),
            b"[error] --jobs 300 needs 816 open files for 200 workers, but the limit is 64\n"))


if __name__ == "__main__":
    unittest.main()
