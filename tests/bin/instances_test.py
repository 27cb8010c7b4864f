"""Instance discovery and selection seen from the command line: every failure is one error line
and exit status 2 before any solver is looked at, and the instance directory is only read."""

import hashlib
import os
import shutil
import unittest

from blackbox import ROOT, BlackBoxTest, run_program, write_file

INSTANCES = os.path.join(ROOT, "instances")
EXAMPLES = "Examples available: lc101, lc1_8_1, lr101"


def snapshot(top):
    """Every name below `top` with its type, size, modification time and content digest."""
    state = {}
    for directory, subdirectories, files in os.walk(os.fsencode(top)):
        for name in subdirectories + files:
            path = os.path.join(directory, name)
            info = os.lstat(path)
            digest = None
            if os.path.isfile(path):
                with open(path, "rb") as handle:
                    digest = hashlib.sha256(handle.read()).hexdigest()
            state[path] = (info.st_mode, info.st_size, info.st_mtime_ns, digest)
    return state


class Instances(BlackBoxTest):
    def setUp(self):
        super().setUp()
        for name in ("lc101.txt", "LC1_8_1.txt", "lr101.txt", "bks_all.txt", "notes.md"):
            write_file(os.path.join("instances", name), "instance\n")

    def assertFails(self, args, message):
        # --release would print a build line if the solver were looked at: stdout stays empty.
        run = run_program(*args, "--release")
        self.assertRun(run, 2, stderr=b"[error] " + message + b"\n")

    def test_selection_errors_come_before_the_solver(self):
        cases = [
            (["--instances", "nosuch"], "Cannot resolve instance 'nosuch'"),
            (["--instances", "lc101", "nosuch", "other"], "Cannot resolve instance 'nosuch'"),
            (["--instances", "nosuch", "--groups", "foo"], "Cannot resolve instance 'nosuch'"),
            (["--groups", "LC", "foo"], f"Group/pattern 'foo' matched 0 instances. {EXAMPLES}"),
            (["--groups", " LC2 "], f"Group/pattern ' LC2 ' matched 0 instances. {EXAMPLES}"),
            (["--groups", ""], f"Group/pattern '' matched 0 instances. {EXAMPLES}"),
            (["--groups", "bks_all"], f"Group/pattern 'bks_all' matched 0 instances. {EXAMPLES}"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assertFails(args, message.encode())

    def test_discovery_errors_name_the_path(self):
        bad = os.path.join(os.fsencode(INSTANCES), b"lc\xff.txt")
        open(bad, "wb").close()
        expected = f"invalid UTF-8 file name: {INSTANCES}/lc\ufffd.txt".encode()
        self.assertFails(["--groups", "ALL"], expected)
        os.remove(bad)

        shutil.rmtree(INSTANCES)
        expected = f"failed to read {INSTANCES}: No such file or directory (os error 2)".encode()
        self.assertFails([], expected)
        self.assertFails(["--instances", "lc101"], expected)

    def test_a_selection_goes_on_to_the_solver(self):
        missing = f"Binary '{ROOT}/target/release/dravon' does not exist. Build it first or pass --release."
        for args in ([], ["--groups", "lc1"], ["--instances", "bks_all", "sub/../lr101.txt"],
                     ["--groups", "*_8_*", "ALL_BKS"]):
            with self.subTest(args=args):
                self.assertRun(run_program(*args), 2, stderr=f"[error] {missing}\n".encode())

    def test_the_instance_directory_is_never_written(self):
        os.makedirs(os.path.join(INSTANCES, "sub"))
        write_file("instances/sub/lc999.txt", "instance\n")
        before = snapshot(INSTANCES)
        for args in ([], ["--groups", "ALL"], ["--instances", "sub/lc999.txt", "lc101", "bks_all"],
                     ["--instances", "nosuch"], ["--groups", "foo"]):
            run_program(*args)
        self.assertEqual(snapshot(INSTANCES), before)


if __name__ == "__main__":
    unittest.main()
