"""Shared pieces of the end-to-end tests: they run the real program, with the project root it
was built with, and look only at what it prints and how it exits. Whatever they need besides
the bundled instances (stand-in solvers, instance files, tables) lives in a scratch folder and
is named by absolute path."""

import os
import select
import shutil
import stat
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest

PROGRAM = os.environ["SORVIK_TEST_PROGRAM"]
ROOT = os.environ["SORVIK_TEST_ROOT"]
SOURCE_TREE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The exit status that tells CTest a test was skipped (its SKIP_RETURN_CODE).
SKIPPED = 77


def require_source_tree_root():
    """Ends the test program at once, as skipped, when the program was built with another
    project root than this source tree: every benchmark finds its instance directory below the
    root, and these tests need the bundled one."""
    if os.path.realpath(ROOT) != os.path.realpath(SOURCE_TREE):
        print(f"skipped: the program was built with the project root {ROOT}, not with this "
              f"source tree {SOURCE_TREE}, whose instances/ these tests need", flush=True)
        sys.exit(SKIPPED)


class Run:
    def __init__(self, completed):
        self.status = completed.returncode
        self.stdout = completed.stdout
        self.stderr = completed.stderr


def program_environment(env=None):
    """This process's environment with `env` added: SORVIK_* settings reach the program only
    when a test gives them."""
    environment = dict(os.environ)
    environment.update(env or {})
    return environment


def run_program(*args, timeout=120, env=None, preexec_fn=None):
    """Runs the program with `args`; output is kept as bytes so that no decoding hides a fault."""
    completed = subprocess.run([PROGRAM, *args], capture_output=True, timeout=timeout,
                               stdin=subprocess.DEVNULL, env=program_environment(env),
                               preexec_fn=preexec_fn)
    return Run(completed)


class BlackBoxTest(unittest.TestCase):
    def setUp(self):
        self.scratch = os.path.realpath(tempfile.mkdtemp(prefix="sorvik-e2e-"))
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)

    def line_fifo(self, relative):
        fifo = LineFifo(self.path(relative))
        self.addCleanup(fifo.close)
        return fifo

    def path(self, relative):
        return os.path.join(self.scratch, relative)

    def write_file(self, relative, content, executable=False):
        path = self.path(relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as handle:
            handle.write(content.encode() if isinstance(content, str) else content)
        if executable:
            os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
        return path

    def write_solver(self, relative, shell_body):
        """A stand-in solver: a POSIX shell script with the given body."""
        script = "#!/bin/sh\n" + textwrap.dedent(shell_body).lstrip("\n")
        return self.write_file(relative, script, executable=True)

    def assertRun(self, run, status, stdout=b"", stderr=b""):
        self.assertEqual((run.status, run.stdout, run.stderr), (status, stdout, stderr))


def start_program(*args, env=None, preexec_fn=None, stdout=subprocess.PIPE):
    """Starts the program with `args` and both output streams piped (or standard output to
    `stdout`), for tests that act while it runs."""
    return subprocess.Popen([PROGRAM, *args], stdout=stdout, stderr=subprocess.PIPE,
                            stdin=subprocess.DEVNULL, env=env, preexec_fn=preexec_fn)


def alive(pid):
    """Whether `pid` is a running process; a zombie (one nobody reaped yet) is not."""
    try:
        with open(f"/proc/{pid}/stat") as handle:
            stat_line = handle.read()
    except FileNotFoundError:
        return False
    return stat_line[stat_line.rindex(")") + 2] != "Z"


def still_running(pids, timeout=30):
    """The pids of `pids` that have not ended within `timeout` seconds. A process that was sent
    SIGKILL a moment ago may still be on its way out; its pidfd says when it has gone."""
    left = []
    deadline = time.monotonic() + timeout
    for pid in pids:
        try:
            pidfd = os.pidfd_open(pid)
        except ProcessLookupError:
            continue
        try:
            remaining = max(0.0, deadline - time.monotonic())
            if not select.select([pidfd], [], [], remaining)[0] and alive(pid):
                left.append(pid)
        finally:
            os.close(pidfd)
    return left


class LineFifo:
    """A FIFO that stand-in solvers write lines to (their pid, what they saw), read by the test
    as the lines come. Opened for reading and writing, so that it never reaches end of file
    between two writers."""

    def __init__(self, path):
        self.path = path
        os.mkfifo(path)
        self.fd = os.open(path, os.O_RDWR)
        self.pending = b""

    def close(self):
        os.close(self.fd)

    def lines(self, count, timeout=60):
        """The next `count` lines, split into words; fails when they do not come in time."""
        result = []
        deadline = time.monotonic() + timeout
        while len(result) < count:
            while b"\n" in self.pending and len(result) < count:
                line, self.pending = self.pending.split(b"\n", 1)
                result.append(line.decode().split())
            if len(result) == count:
                break
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([self.fd], [], [], remaining)[0]:
                raise AssertionError(f"only {len(result)} of {count} lines came: {result}")
            self.pending += os.read(self.fd, 65536)
        return result
