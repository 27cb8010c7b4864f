"""The harness on a real one-node Slurm cluster, started by tests/slurm/run.sh: every run as a job
step through scripts/slurm/solver-step, the batch script, signals and cancelled jobs.

Every process a case starts carries a tag of its own in its environment (srun hands the whole
environment to the step), so that what it leaves behind is found across the cluster and apart
from anything else running on the machine."""

import contextlib
import os
import re
import select
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bin"))
from timings import mask_timings  # noqa: E402  (found through the line above)

BUILD = os.environ["SORVIK_TEST_BUILD"]
CHECKOUT = os.environ["SORVIK_TEST_CHECKOUT"]
WORK = os.environ["SORVIK_SLURM_WORK"]
HARNESS = os.path.join(BUILD, "benchmark_sorvik")
WRAPPER = os.path.join(CHECKOUT, "scripts", "slurm", "solver-step")
BATCH = os.path.join(CHECKOUT, "scripts", "slurm", "benchmark.sbatch")
INSTANCES = ["lc101", "lc102", "lc105", "lc106"]


def project_root():
    """The root compiled into the harness: solvers run there and find the instances below it."""
    with open(os.path.join(BUILD, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith("SORVIK_PROJECT_ROOT:"):
                return line.split("=", 1)[1].strip()
    raise AssertionError("no SORVIK_PROJECT_ROOT in the build's CMakeCache.txt")


ROOT = project_root()

# Records what it was started with, then answers per instance: lc102 fails with code 3, the
# others succeed; one value on each stream, as the harness must merge them.
RECORDING_SOLVER = """#!/bin/sh
name=$(basename "$1" .txt)
{
  echo "args=$*"
  echo "cwd=$(pwd)"
  echo "job=${SLURM_JOB_ID-}"
  echo "step=${SLURM_STEP_ID-}"
  echo "step_tasks=${SLURM_STEP_NUM_TASKS-}"
  echo "ges=${GES_THREADS-}"
  echo "journal=${SORVIK_JOURNAL-}"
  echo "resume=${SORVIK_RESUME-}"
} > "$RECORDS/$name"
case $name in
  lc102) printf 'Vehicles: 11\\n'; printf 'Distance: 900.5\\n' >&2; exit 3 ;;
esac
printf 'Vehicles: 10\\n'
printf 'Distance: 828.94\\n' >&2
"""

# Says on the events FIFO that it runs, as which step and process, and then runs until stopped.
BLOCKING_SOLVER = """#!/bin/sh
echo "$SLURM_JOB_ID $SLURM_STEP_ID $$" > "$EVENTS"
exec sleep 300
"""


def write_script(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as handle:
        handle.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
    return path


def is_running(pid):
    """Alive, as opposed to gone or a zombie that nobody has reaped yet."""
    try:
        with open(f"/proc/{pid}/stat") as handle:
            state = handle.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return False
    return state not in ("Z", "X")


def tagged_processes(tag):
    """Living processes whose environment holds the tag, as 'pid: command line'."""
    needle = f"SORVIK_TEST_TAG={tag}".encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as handle:
                if needle not in handle.read().split(b"\0"):
                    continue
            with open(f"/proc/{entry}/cmdline", "rb") as handle:
                command = handle.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        if is_running(entry):
            found.append(f"{entry}: {command}")
    return found


def wait_for(condition, what, timeout=20):
    """Polls `condition` until it returns something true; the cluster offers no event to wait on
    for a step's or a process's end seen from outside."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.05)


def slurm(*args):
    return subprocess.run(list(args), capture_output=True, text=True, check=True,
                          stdin=subprocess.DEVNULL).stdout


def steps_of(job):
    """The job's steps still known to the controller, as 'id name'."""
    lines = slurm("squeue", "--steps", "--noheader", "--format", "%i %j").splitlines()
    return [line for line in lines if line.startswith(f"{job}.")]


def job_state(job):
    out = slurm("scontrol", "show", "job", str(job))
    return re.search(r"JobState=(\S+)", out).group(1)


def comparable(stdout):
    """The output with times masked and the progress lines, which come in the order runs
    finish, sorted."""
    lines = mask_timings(stdout).split("\n")
    progress = [i for i, line in enumerate(lines) if re.match(r"\[ *\d+/\d+\] ", line)]
    names = sorted(re.sub(r"^\[ *\d+/\d+\] ", "", lines[i]) for i in progress)
    for i, name in zip(progress, names):
        lines[i] = name
    return "\n".join(lines)


def progress_and_rows(stdout):
    """Progress lines as (name, status, vehicles) and table rows as lists of cells."""
    progress = sorted(re.findall(r"^\[ *\d+/\d+\] (\S+) +(ok|fail) +veh=(\S+) ", stdout, re.M))
    rows = {}
    for line in stdout.splitlines():
        cells = [cell.strip() for cell in line.split(" | ")]
        if len(cells) == 9 and cells[0] != "Instance":
            rows[cells[0]] = cells
    return progress, rows


class Events:
    """A FIFO that solvers write one line to; held open for reading and writing, so that a
    writer never blocks and its end never reads as end of file."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "events")
        os.mkfifo(self.path)
        self.fd = os.open(self.path, os.O_RDWR | os.O_NONBLOCK)
        self.pending = b""

    def lines(self, count, timeout=20):
        deadline = time.monotonic() + timeout
        while self.pending.count(b"\n") < count:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                raise AssertionError(f"timed out waiting for {count} solver(s) to start")
            self.pending += os.read(self.fd, 4096)
        *taken, self.pending = self.pending.split(b"\n", count)
        return [line.decode() for line in taken]

    def close(self):
        os.close(self.fd)


@contextlib.contextmanager
def allocation(tasks, env):
    """A job allocation without a shell; commands join it through SLURM_JOB_ID."""
    granted = subprocess.run(["salloc", "--no-shell", "-n", str(tasks)], capture_output=True,
                             text=True, check=True, env=env, stdin=subprocess.DEVNULL)
    job = re.search(r"Granted job allocation (\d+)", granted.stderr).group(1)
    try:
        yield job
    finally:
        subprocess.run(["scancel", job], check=False)


class SlurmCase(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=WORK)
        self.tag = uuid.uuid4().hex
        self.records = os.path.join(self.folder, "records")
        os.mkdir(self.records)
        self.env = dict(os.environ, SORVIK_TEST_TAG=self.tag, RECORDS=self.records)
        for name in ("SORVIK_SOLVER", "SORVIK_SLURM_CPUS", "SORVIK_JOURNAL", "SORVIK_RESUME"):
            self.env.pop(name, None)

    def tearDown(self):
        wait_for(lambda: not tagged_processes(self.tag), "the case's processes to end")

    def harness(self, *args, under=(), env=None, timeout=120):
        return subprocess.run([*under, HARNESS, *args], capture_output=True, text=True,
                              env=env or self.env, timeout=timeout, stdin=subprocess.DEVNULL)

    def read_records(self):
        records = {}
        for name in os.listdir(self.records):
            with open(os.path.join(self.records, name)) as handle:
                records[name] = dict(line.split("=", 1) for line in handle.read().splitlines())
        return records


class RunsAsSteps(SlurmCase):
    def test_reference_solver_gives_what_a_local_run_gives(self):
        args = ["--instances", *INSTANCES, "--time-limit", "1", "--jobs", "2"]
        local = self.harness(*args)
        cluster = self.harness(*args, "--bin", WRAPPER, under=["salloc", "--quiet", "-n", "2"])
        for run in (local, cluster):
            self.assertEqual((run.returncode, run.stderr), (0, ""), run.stdout)
        local_progress, local_rows = progress_and_rows(local.stdout)
        progress, rows = progress_and_rows(cluster.stdout)
        self.assertEqual(progress, local_progress)
        self.assertEqual([name for name, status, _ in progress], sorted(INSTANCES))
        self.assertEqual({status for _, status, _ in progress}, {"ok"})
        # Distances follow the clock; instance, group, vehicles, the known solution and the
        # vehicle gap do not, for these instances.
        keep = [0, 1, 3, 5, 6]
        self.assertEqual({name: [row[i] for i in keep] for name, row in rows.items()},
                         {name: [row[i] for i in keep] for name, row in local_rows.items()})
        self.assertEqual(cluster.stdout.splitlines()[:2], local.stdout.splitlines()[:2])
        self.assertIn("failed=0\n", cluster.stdout)

    def test_every_run_is_a_step_started_as_the_harness_starts_a_solver(self):
        solver = write_script(self.folder, "solver", RECORDING_SOLVER)
        args = ["--instances", *INSTANCES, "--time-limit", "7", "--seed", "5", "--jobs", "2"]
        # An inherited GES_THREADS is replaced by the harness; the step must see the harness's.
        env = dict(self.env, GES_THREADS="9")
        local = self.harness(*args, "--bin", solver, env=env)
        local_records = self.read_records()
        for name in os.listdir(self.records):
            os.remove(os.path.join(self.records, name))
        cluster = self.harness(*args, "--bin", WRAPPER, under=["salloc", "--quiet", "-n", "2"],
                               env=dict(env, SORVIK_SOLVER=solver))
        self.assertEqual((cluster.returncode, cluster.stderr), (local.returncode, local.stderr))
        self.assertEqual(local.returncode, 1)
        self.assertEqual(comparable(cluster.stdout), comparable(local.stdout))
        self.assertTrue(local.stdout.endswith("Failures:\n  - lc102: solver exited with code 3\n"),
                        local.stdout)

        records = self.read_records()
        self.assertEqual(sorted(records), sorted(INSTANCES))
        self.assertEqual(len({record["job"] for record in records.values()}), 1)
        self.assertEqual(sorted(int(record["step"]) for record in records.values()),
                         list(range(len(INSTANCES))))
        for name, record in records.items():
            with self.subTest(name=name):
                self.assertEqual(local_records[name]["step"], "")
                self.assertEqual(record["step_tasks"], "1")
                for key in ("args", "cwd", "ges"):
                    self.assertEqual(record[key], local_records[name][key])
                self.assertEqual(record["cwd"], ROOT)
                self.assertEqual(record["ges"], "1")
                self.assertRegex(record["args"], rf"^{ROOT}/instances/{name}\.txt 7 \d+ legacy$")


class WrapperRefuses(SlurmCase):
    def test_what_the_wrapper_refuses_and_why(self):
        not_executable = os.path.join(self.folder, "plain")
        with open(not_executable, "w") as handle:
            handle.write("#!/bin/sh\n")
        outside = "not inside a Slurm allocation (SLURM_JOB_ID is not set); run the harness under salloc or sbatch"
        four = ["instances/lc101.txt", "1", "42", "legacy"]
        cases = [
            ("outside an allocation", {}, False, four, outside),
            ("CPUs zero", {"SORVIK_SLURM_CPUS": "0"}, True, four,
             "invalid SORVIK_SLURM_CPUS '0', expected a positive number of CPUs"),
            ("CPUs not a number", {"SORVIK_SLURM_CPUS": "two"}, True, four,
             "invalid SORVIK_SLURM_CPUS 'two', expected a positive number of CPUs"),
            ("missing solver", {"SORVIK_SOLVER": "nowhere/solve"}, True, four,
             f"solver not found: nowhere/solve (in {ROOT}; set SORVIK_SOLVER)"),
            ("solver not executable", {"SORVIK_SOLVER": not_executable}, True, four,
             f"solver is not executable: {not_executable} (in {ROOT})"),
            ("three arguments", {}, True, four[:3],
             "expected the solver's four arguments (instance, time limit, seed, method), got 3"),
            ("check outside an allocation", {}, False, ["--check"], outside),
        ]
        with allocation(1, self.env) as job:
            for name, extra, inside, args, message in cases:
                with self.subTest(name):
                    env = dict(self.env, **extra)
                    if inside:
                        env["SLURM_JOB_ID"] = job
                    run = subprocess.run([WRAPPER, *args], capture_output=True, text=True, env=env,
                                         cwd=ROOT, stdin=subprocess.DEVNULL, timeout=60)
                    self.assertEqual((run.returncode, run.stdout, run.stderr),
                                     (2, "", f"solver-step: {message}\n"))
            self.assertEqual(steps_of(job), [])
            check = subprocess.run([WRAPPER, "--check"], capture_output=True, text=True, cwd=ROOT,
                                   env=dict(self.env, SLURM_JOB_ID=job, SORVIK_SLURM_CPUS="2"),
                                   stdin=subprocess.DEVNULL, timeout=60)
            self.assertEqual((check.returncode, check.stdout, check.stderr),
                             (0, f"solver-step: ready: job {job}, solver target/release/dravon, "
                                 "2 CPU(s) per step\n", ""))

    def test_outside_an_allocation_every_run_fails_with_code_2(self):
        run = self.harness("--instances", "lc101", "lc102", "--jobs", "2", "--bin", WRAPPER)
        self.assertEqual((run.returncode, run.stderr), (1, ""))
        self.assertIn("Summary: total=2, better=0, equal=0, worse=0, no_bks=0, failed=2\n", run.stdout)
        self.assertRegex(run.stdout, r"\nFailures:\n  - lc10[12]: solver exited with code 2\n"
                                     r"  - lc10[12]: solver exited with code 2\n$")


def default_stop_signals():
    # A shell cannot trap a signal it was started with ignored, and a test started in the
    # background (nohup, or `cmd &` in a script) passes ignored SIGINT or SIGHUP down. The
    # wrapper is started here as a launcher that wants it stoppable would start it.
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, signal.SIG_DFL)


class Stopping(SlurmCase):
    def test_a_signalled_run_leaves_no_step_and_no_solver(self):
        # The harness signals a run's process group, and a second signal is SIGKILL.
        cases = [
            ("SIGINT", [signal.SIGINT], [-signal.SIGINT]),
            ("SIGTERM", [signal.SIGTERM], [-signal.SIGTERM]),
            ("SIGHUP", [signal.SIGHUP], [-signal.SIGHUP]),
            # The SIGKILL may find the wrapper still waiting for srun, or already gone.
            ("SIGTERM then SIGKILL", [signal.SIGTERM, signal.SIGKILL],
             [-signal.SIGKILL, -signal.SIGTERM]),
            ("SIGKILL", [signal.SIGKILL], [-signal.SIGKILL]),
        ]
        solver = write_script(self.folder, "solver", BLOCKING_SOLVER)
        events = Events(self.folder)
        self.addCleanup(events.close)
        with allocation(2, self.env) as job:
            for name, signals, endings in cases:
                with self.subTest(name):
                    env = dict(self.env, SLURM_JOB_ID=job, SORVIK_SOLVER=solver,
                               EVENTS=events.path, GES_THREADS="1")
                    wrapper = subprocess.Popen([WRAPPER, f"{ROOT}/instances/lc101.txt", "1", "42",
                                                "legacy"], cwd=ROOT, env=env,
                                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL, start_new_session=True,
                                               preexec_fn=default_stop_signals)
                    _, step, solver_pid = events.lines(1)[0].split()
                    self.assertIn(f"{job}.{step} sorvik-", " ".join(steps_of(job)))
                    for number in signals:
                        os.killpg(wrapper.pid, number)
                    self.assertIn(wrapper.wait(timeout=30), endings)
                    if signals == [signals[0]] and signals[0] != signal.SIGKILL:
                        # srun ended only once the step had, and the wrapper waited for srun.
                        self.assertFalse(is_running(solver_pid))
                    wait_for(lambda: not is_running(solver_pid), "the solver to end")
                    wait_for(lambda: not steps_of(job), f"the steps of job {job} to end")
                    wait_for(lambda: not tagged_processes(self.tag), "the wrapper's processes to end")
            self.assertEqual(job_state(job), "RUNNING")

    def test_a_cancelled_job_leaves_nothing_behind(self):
        solver = write_script(self.folder, "solver", BLOCKING_SOLVER)
        events = Events(self.folder)
        self.addCleanup(events.close)
        cases = [
            # The harness is not told: the two running steps end by SIGTERM (128 + 15), and the
            # next two runs cannot start a step any more.
            ("salloc", [], 1),
            # salloc signals the harness, which ends at once.
            ("salloc --kill-command", ["--kill-command=TERM"], None),
        ]
        for name, options, status in cases:
            with self.subTest(name):
                env = dict(self.env, SORVIK_SOLVER=solver, EVENTS=events.path)
                program = subprocess.Popen(
                    ["salloc", "--quiet", "-n", "2", *options, HARNESS, "--instances", *INSTANCES,
                     "--time-limit", "1", "--bin", WRAPPER],
                    env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE, text=True)
                job = events.lines(2)[0].split()[0]
                subprocess.run(["scancel", job], check=True)
                stdout, _ = program.communicate(timeout=60)
                if status is not None:
                    self.assertEqual(program.returncode, status)
                    self.assertIn("failed=4\n", stdout)
                    self.assertEqual(sorted(re.findall(r"solver exited with code (\d+)", stdout)),
                                     ["1", "1", "143", "143"])
                wait_for(lambda: not tagged_processes(self.tag), "every process of the job to end")
                wait_for(lambda: job_state(job) == "CANCELLED", f"job {job} to be cancelled")
                self.assertEqual(steps_of(job), [])


class BatchScript(SlurmCase):
    def submit(self, checkout, options, args, env):
        out = subprocess.run(["sbatch", "--parsable", *options, BATCH, *args], capture_output=True,
                             text=True, check=True, cwd=checkout, env=env,
                             stdin=subprocess.DEVNULL).stdout
        job = out.strip().split(";")[0]
        state = wait_for(lambda: (lambda s: s if s not in ("PENDING", "RUNNING", "COMPLETING")
                                  else None)(job_state(job)), f"batch job {job} to end", timeout=60)
        with open(os.path.join(checkout, f"slurm-{job}.out")) as handle:
            return job, state, handle.read()

    def checkout(self):
        """A checkout of its own, so that runs/ and the job's output land in the case's folder."""
        checkout = os.path.join(self.folder, "checkout")
        os.makedirs(os.path.join(checkout, "scripts", "slurm"))
        os.symlink(WRAPPER, os.path.join(checkout, "scripts", "slurm", "solver-step"))
        return checkout

    def test_runs_the_harness_with_a_worker_per_task_and_a_journal_per_job(self):
        solver = write_script(self.folder, "solver", RECORDING_SOLVER)
        checkout = self.checkout()
        env = dict(self.env, SORVIK_HARNESS=HARNESS, SORVIK_SOLVER=solver)
        earlier = os.path.join(self.folder, "earlier.jsonl")
        cases = [
            ("two tasks, a new journal", ["-n", "2"], {}, "2", None, ""),
            ("one node, tasks per node", ["-N", "1", "--ntasks-per-node=2"], {}, "2", None, ""),
            ("an earlier journal resumed", ["-n", "1"],
             {"SORVIK_JOURNAL": earlier, "SORVIK_RESUME": "1"}, "1", earlier, "1"),
        ]
        for name, options, extra, jobs, journal, resume in cases:
            with self.subTest(name):
                job, state, output = self.submit(
                    checkout, options, ["--instances", "lc101", "lc103", "--time-limit", "3"],
                    dict(env, **extra))
                self.assertEqual(state, "COMPLETED", output)
                self.assertIn(f"solver-step: ready: job {job}, solver {solver}, 1 CPU(s) per step\n",
                              output)
                self.assertIn(f"Running 2 instances with jobs={jobs}, time_limit=3s,", output)
                self.assertIn("failed=0\n", output)
                records = self.read_records()
                self.assertEqual(sorted(records), ["lc101", "lc103"])
                for record in records.values():
                    self.assertEqual(record["job"], job)
                    self.assertEqual(record["journal"], journal or
                                     os.path.join(checkout, "runs", f"slurm-{job}.jsonl"))
                    self.assertEqual(record["resume"], resume)
                if journal is None:
                    self.assertTrue(os.path.isdir(os.path.join(checkout, "runs")))
                for name in os.listdir(self.records):
                    os.remove(os.path.join(self.records, name))

    def test_a_missing_solver_is_told_before_anything_runs(self):
        checkout = self.checkout()
        env = dict(self.env, SORVIK_HARNESS=HARNESS, SORVIK_SOLVER="nowhere/solve")
        job, state, output = self.submit(checkout, ["-n", "1"], ["--instances", "lc101"], env)
        self.assertEqual(state, "FAILED")
        self.assertEqual(output, f"solver-step: solver not found: nowhere/solve (in {ROOT}; "
                                 "set SORVIK_SOLVER)\n")


if __name__ == "__main__":
    unittest.main()
