"""Measuring like a benchmarking lab, through the real program: the CPU time and peak memory the
journal records for each run, runs over their time limit, solvers pinned to CPUs of their own
with SORVIK_PIN_CPUS, and the errors of that setting. Standard output stays what it is without
these settings."""

import hashlib
import os
import subprocess
import unittest

from blackbox import PROGRAM, program_environment, require_source_tree_root, run_program
from journal_test import JournalTest, read_journal
from program_test import EXPECTED, SOLVER
from timings import mask_timings

require_source_tree_root()

REPORT = os.environ["SORVIK_TEST_REPORT"]

BURN = """exec python3 -c 'import time
while time.process_time() < 0.5: pass
print("Vehicles: 10"); print("Distance: 828.94")'
"""
# The burn in a child the solver waits for: the kernel counts it to the solver.
BURN_IN_CHILD = BURN.replace("exec ", "") + "true\n"
TOUCH = """exec python3 -c 'pages = bytes([1]) * (100 << 20)
print("Vehicles: 10"); print("Distance: 828.94")'
"""
PIN_MESSAGE = ": expected auto or a list of CPUs such as 0-7,16,18\n"


def runs_of(path):
    return {r["name"]: r for r in read_journal(path) if r["type"] == "run"}


def core_of(cpu):
    """The physical core of a CPU, named by its first hardware thread, as the kernel tells."""
    path = f"/sys/devices/system/cpu/cpu{cpu}/topology/thread_siblings_list"
    try:
        with open(path) as handle:
            first = handle.read().strip().replace("-", ",").split(",")[0]
        return int(first)
    except (OSError, ValueError):
        return cpu


def cpu_list(cpus):
    """The kernel's spelling of a set of CPUs: rising, runs as ranges."""
    runs = []
    for cpu in sorted(cpus):
        if runs and cpu == runs[-1][1] + 1:
            runs[-1][1] = cpu
        else:
            runs.append([cpu, cpu])
    return ",".join(str(a) if a == b else f"{a}-{b}" for a, b in runs)


class CpuAndMemory(JournalTest):
    def test_cpu_time_and_peak_memory_of_each_run(self):
        cases = [
            ("lc101", BURN, 0.5, 0),
            ("lc102", BURN_IN_CHILD, 0.5, 0),
            ("lc103", TOUCH, None, 100 << 10),
            ("lc104", "exit 3\n", None, 0),
        ]
        for name, body, cpu_s, rss_kib in cases:
            with self.subTest(name=name):
                solver = self.write_solver(f"{name}.sh", body)
                run = self.benchmark(self.instances(name), solver, "--time-limit", "10")
                self.assertEqual(run.stderr, b"")
                record = runs_of(self.journal)[name]
                cpu = record["cpu_user_s"] + record["cpu_system_s"]
                if cpu_s is not None:
                    self.assertGreaterEqual(cpu, cpu_s)
                    self.assertLessEqual(cpu, cpu_s + 0.2)
                self.assertGreaterEqual(record["max_rss_kib"], rss_kib)
                self.assertGreater(record["max_rss_kib"], 0)
                self.assertEqual((record["over_time"], record["cpu"]), (False, None))

    def test_a_solver_that_never_started_has_no_figures(self):
        not_executable = self.write_file("solver", "#!/bin/sh\n")
        run = self.benchmark(self.instances("lc101"), not_executable, "--time-limit", "1")
        self.assertEqual(run.status, 1)
        record = runs_of(self.journal)["lc101"]
        self.assertEqual(record["error"],
                         "failed to start solver: Permission denied (os error 13)")
        self.assertEqual([record[f] for f in ("cpu_user_s", "cpu_system_s", "max_rss_kib", "cpu")],
                         [None] * 4)
        self.assertFalse(record["over_time"])

    def test_a_run_over_its_time_limit_is_marked_and_counted(self):
        # 3.0 s under --time-limit 1 is over 1 s + 5% + 1 s; 1.5 s is not.
        solver = self.write_solver("solver", """
            case "$(basename "$1")" in lc101.txt) sleep 3 ;; lc102.txt) sleep 1.5 ;; esac
            echo Vehicles: 10; echo Distance: 828.94
            """)
        run = self.benchmark(self.instances("lc101", "lc102"), solver, "--time-limit", "1",
                             "--jobs", "2")
        self.assertEqual((run.status, run.stderr), (0, b""))
        runs = runs_of(self.journal)
        self.assertEqual((runs["lc101"]["over_time"], runs["lc102"]["over_time"]), (True, False))
        # Idle: the sleeps took wall time but next to no CPU.
        self.assertLess(runs["lc101"]["cpu_user_s"] + runs["lc101"]["cpu_system_s"], 0.5)
        summary = subprocess.run([REPORT, "summary", self.journal], capture_output=True,
                                 timeout=60)
        self.assertTrue(summary.stdout.endswith(
            b"Over time: 1 of 2 runs took longer than their time limit + 5% + 1 s\n"),
            summary.stdout)

    def test_a_resumed_run_keeps_what_its_original_measured(self):
        solver = self.write_solver("solver", BURN)
        instances = self.instances("lc101")
        self.benchmark(instances, solver, "--time-limit", "10")
        resumed = self.resume(instances, solver, "--time-limit", "10")
        self.assertEqual(resumed.status, 0)
        original, copy = [r for r in read_journal(self.journal) if r["type"] == "run"]
        self.assertTrue(copy["resumed"])
        for field in ("cpu_user_s", "cpu_system_s", "max_rss_kib", "over_time", "cpu"):
            self.assertEqual(copy[field], original[field], field)

    def test_the_journal_names_the_machine_and_the_bks_file(self):
        self.benchmark(self.instances("lc101"), self.write_solver("solver", BURN),
                       "--time-limit", "10")
        benchmark = read_journal(self.journal)[0]
        with open(self.bks, "rb") as handle:
            self.assertEqual(benchmark["bks_sha256"], hashlib.sha256(handle.read()).hexdigest())
        machine = benchmark["machine"]
        self.assertEqual(machine["logical_cpus"], os.sysconf("SC_NPROCESSORS_ONLN"))
        self.assertEqual(machine["kernel"], os.uname().release)
        self.assertEqual(len(machine["load_average"]), 3)
        self.assertLessEqual(machine["physical_cores"], machine["logical_cpus"])
        self.assertGreater(machine["memory_bytes"], 0)
        self.assertIsNone(benchmark["pin_cpus"])


class Pinning(JournalTest):
    def reporting_solver(self, fifo, tag):
        """Reports its instance and allowed CPUs, then waits for the test's go: every run is
        still running when the last one reports."""
        go = self.line_fifo(f"go-{tag}")
        solver = self.write_solver(f"solver-{tag}", f"""
            cpus=$(sed -n 's/^Cpus_allowed_list:\\t//p' /proc/self/status)
            echo "$(basename "$1" .txt) $cpus" > {fifo.path}
            read line < {go.path}
            echo Vehicles: 10; echo Distance: 828.94
            """)
        return solver, go

    def pinned_benchmark(self, setting, workers, instances, tag="first"):
        seen = self.line_fifo(f"seen-{tag}")
        solver, go = self.reporting_solver(seen, tag)
        process = subprocess.Popen(
            [PROGRAM, "--instances", *instances, "--bin", solver, "--bks-file", self.bks,
             "--time-limit", "5", "--jobs", str(workers)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
            env=program_environment({"SORVIK_JOURNAL": self.journal,
                                     "SORVIK_PIN_CPUS": setting}))
        try:
            reported = dict(seen.lines(workers))
        finally:
            os.write(go.fd, b"go\n" * len(instances))
        stdout, stderr = process.communicate(timeout=60)
        self.assertEqual((process.returncode, stderr), (0, b""))
        return reported

    def test_auto_gives_runs_that_overlap_cpus_of_their_own_one_per_core_first(self):
        allowed = sorted(os.sched_getaffinity(0))
        cores = {core_of(cpu) for cpu in allowed}
        workers = min(4, len(cores))
        names = [f"lc10{i}" for i in range(1, workers + 1)]
        reported = self.pinned_benchmark("auto", workers, self.instances(*names))
        cpus = [reported[name] for name in names]
        # Each a single CPU, all different, on as many physical cores.
        self.assertTrue(all(cpu.isdigit() for cpu in cpus), cpus)
        self.assertEqual(len(set(cpus)), workers, cpus)
        self.assertEqual(len({core_of(int(cpu)) for cpu in cpus}), workers, cpus)
        self.assertTrue(set(int(cpu) for cpu in cpus) <= set(allowed))
        records = read_journal(self.journal)
        self.assertEqual(records[0]["pin_cpus"], "auto")
        for name, record in runs_of(self.journal).items():
            self.assertEqual(str(record["cpu"]), reported[name], name)

    def test_a_list_is_taken_in_its_order(self):
        allowed = sorted(os.sched_getaffinity(0))
        if len(allowed) < 2:
            self.skipTest("needs two CPUs this process may use")
        setting = f"{allowed[-1]},{allowed[0]}"
        # Two at once take both; one worker takes the first listed every time.
        reported = self.pinned_benchmark(setting, 2, self.instances("lc101", "lc102"))
        self.assertEqual(sorted(reported.values()), sorted([str(allowed[-1]), str(allowed[0])]))
        self.assertEqual(read_journal(self.journal)[0]["pin_cpus"], setting)
        os.remove(self.journal)
        self.pinned_benchmark(setting, 1, self.instances("lc101", "lc102"), tag="second")
        self.assertEqual([r["cpu"] for r in runs_of(self.journal).values()], [allowed[-1]] * 2)


class PinningErrors(JournalTest):
    def test_a_bad_value_stops_before_anything_is_done(self):
        ran = self.path("ran")
        solver = self.write_solver("solver", f"touch {ran}\necho Vehicles: 1; echo Distance: 2\n")
        outside = max(os.sched_getaffinity(0)) + 1
        cases = [
            ("Auto", b"[error] invalid SORVIK_PIN_CPUS value 'Auto'" + PIN_MESSAGE.encode()),
            ("0-", b"[error] invalid SORVIK_PIN_CPUS value '0-'" + PIN_MESSAGE.encode()),
            ("0,0", b"[error] invalid SORVIK_PIN_CPUS value '0,0': CPU 0 is listed twice\n"),
            (str(outside), (
                f"[error] invalid SORVIK_PIN_CPUS value '{outside}': CPU {outside} is not among "
                f"the CPUs this process may use ({cpu_list(os.sched_getaffinity(0))})\n"
            ).encode()),
        ]
        for setting, message in cases:
            with self.subTest(setting=setting):
                run = self.benchmark(self.instances("lc101"), solver,
                                     env={"SORVIK_PIN_CPUS": setting})
                self.assertRun(run, 2, b"", message)
                self.assertFalse(os.path.exists(ran))
                self.assertFalse(os.path.exists(self.journal))

    def test_more_workers_than_cpus_stops_before_the_running_line(self):
        ran = self.path("ran")
        solver = self.write_solver("solver", f"touch {ran}\necho Vehicles: 1; echo Distance: 2\n")
        cpu = str(min(os.sched_getaffinity(0)))
        run = self.benchmark(self.instances("lc101", "lc102"), solver, "--jobs", "2",
                             env={"SORVIK_PIN_CPUS": cpu})
        self.assertRun(run, 2, f"Using BKS file: {self.bks} (records=3)\n".encode(),
                       b"[error] SORVIK_PIN_CPUS: 2 workers but 1 CPUs to pin them to\n")
        self.assertFalse(os.path.exists(ran))
        self.assertFalse(os.path.exists(self.journal))
        # W is never more than the instances: --jobs 15 with one instance needs one CPU.
        one = self.benchmark(self.instances("lc101"), solver, "--jobs", "15",
                             env={"SORVIK_PIN_CPUS": cpu})
        self.assertEqual((one.status, one.stderr), (0, b""))
        self.assertEqual(runs_of(self.journal)["lc101"]["cpu"], int(cpu))


class Unchanged(JournalTest):
    def test_standard_output_is_what_it_is_without_the_settings(self):
        instances = [self.write_file(f"instances/{name}.txt", "x\n")
                     for name in ("lc101", "lr101", "x101", "LC1_2_1")]
        solver = self.write_solver("solver", SOLVER)
        options = ["--instances", *instances, "--bin", solver, "--bks-file", self.bks,
                   "--time-limit", "5", "--jobs", "1"]
        plain = run_program(*options)
        cpu = str(min(os.sched_getaffinity(0)))
        for env in ({"SORVIK_PIN_CPUS": "auto"}, {"SORVIK_PIN_CPUS": cpu},
                    {"SORVIK_PIN_CPUS": "", "SORVIK_JOURNAL": self.journal}):
            with self.subTest(env=env):
                measured = run_program(*options, env=env)
                self.assertEqual((measured.status, measured.stderr), (plain.status, b""))
                self.assertEqual(mask_timings(measured.stdout.decode()),
                                 mask_timings(plain.stdout.decode()))
                self.assertEqual(mask_timings(plain.stdout.decode()),
                                 EXPECTED.format(bks=self.bks))


if __name__ == "__main__":
    unittest.main()
