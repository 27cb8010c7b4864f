"""Shared pieces of the black-box tests: they run the real program, built with a scratch
project root, and look only at what it prints and how it exits."""

import os
import shutil
import stat
import subprocess
import textwrap
import unittest

PROGRAM = os.environ["SORVIK_TEST_PROGRAM"]
ROOT = os.environ["SORVIK_TEST_ROOT"]


class Run:
    def __init__(self, completed):
        self.status = completed.returncode
        self.stdout = completed.stdout
        self.stderr = completed.stderr


def run_program(*args, env=None, cwd=None, timeout=120):
    """Runs the program with `args`; output is kept as bytes so that no decoding hides a fault."""
    completed = subprocess.run([PROGRAM, *args], capture_output=True, env=env, cwd=cwd,
                               timeout=timeout, stdin=subprocess.DEVNULL)
    return Run(completed)


def reset_root():
    """Empties the scratch project root and gives it an empty instance directory."""
    shutil.rmtree(ROOT, ignore_errors=True)
    os.makedirs(os.path.join(ROOT, "instances"))


def write_file(relative_path, content, executable=False):
    path = os.path.join(ROOT, relative_path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as handle:
        handle.write(content.encode() if isinstance(content, str) else content)
    if executable:
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
    return path


def write_solver(relative_path, shell_body):
    """A stand-in solver: a POSIX shell script with the given body."""
    script = "#!/bin/sh\n" + textwrap.dedent(shell_body).lstrip("\n")
    return write_file(relative_path, script, executable=True)


class BlackBoxTest(unittest.TestCase):
    def setUp(self):
        reset_root()

    def assertRun(self, run, status, stdout=b"", stderr=b""):
        self.assertEqual((run.status, run.stdout, run.stderr), (status, stdout, stderr))
