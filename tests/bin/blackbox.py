"""Shared pieces of the end-to-end tests: they run the real program, with the project root it
was built with, and look only at what it prints and how it exits. Whatever they need besides
the bundled instances (stand-in solvers, instance files, tables) lives in a scratch folder and
is named by absolute path."""

import os
import shutil
import stat
import subprocess
import tempfile
import textwrap
import unittest

PROGRAM = os.environ["SORVIK_TEST_PROGRAM"]
ROOT = os.environ["SORVIK_TEST_ROOT"]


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
