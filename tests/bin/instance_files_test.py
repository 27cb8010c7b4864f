"""The bundled instance files against their manifest, instances/SHA256SUMS, and the table of best
known solutions. A clone has no other copy of the data to compare with, so the manifest is what
tells a damaged, lost or stray file. Needs only the source tree: the folder is found from this
file's place in it."""

import hashlib
import math
import os
import re
import unittest

INSTANCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "instances")
MANIFEST = os.path.join(INSTANCES, "SHA256SUMS")
TABLE_NAME = "bks_all.txt"
INSTANCE_COUNT = 354

# sha256sum's text-mode line: the digest, two spaces, the name. The names are plain file names,
# so that `sha256sum -c SHA256SUMS` run inside instances/ checks the same files.
MANIFEST_LINE = re.compile(r"([0-9a-f]{64})  ([^/\s]+)")


def read_manifest():
    """The manifest as {file name: digest}, and its lines that are not manifest lines."""
    digests, malformed = {}, []
    with open(MANIFEST, encoding="utf-8") as handle:
        for number, line in enumerate(handle.read().splitlines(), start=1):
            match = MANIFEST_LINE.fullmatch(line)
            if match and match.group(2) not in digests:
                digests[match.group(2)] = match.group(1)
            else:
                malformed.append((number, line))
    return digests, malformed


def stem(name):
    return name[: -len(".txt")]


def instance_names(names):
    """The instance files among `names`: the .txt files other than the table."""
    return {name for name in names if name.endswith(".txt") and name != TABLE_NAME}


def sha256(path):
    with open(path, "rb") as handle:
        return hashlib.sha256(handle.read()).hexdigest()


def read_table():
    """The table's records by lower-cased instance name (the harness looks names up without
    regard to case), and the lines that are not records or repeat a name."""
    records, bad = {}, []
    with open(os.path.join(INSTANCES, TABLE_NAME), encoding="utf-8") as handle:
        lines = handle.read().splitlines()
    heading = lines[0] if lines else ""
    if heading != "Instance Vehicles Distance":
        bad.append((1, heading))
    for number, line in enumerate(lines[1:], start=2):
        fields = line.split(" ")
        try:
            vehicles, distance = int(fields[1]), float(fields[2])
            well_formed = len(fields) == 3 and vehicles > 0 and 0 < distance < math.inf
        except (IndexError, ValueError):
            well_formed = False
        key = fields[0].lower()
        if well_formed and key not in records:
            records[key] = (vehicles, distance)
        else:
            bad.append((number, line))
    return records, bad


class InstanceFiles(unittest.TestCase):
    def setUp(self):
        self.digests, malformed = read_manifest()
        self.assertEqual(malformed, [], "manifest lines that are malformed or name a file twice")

    def test_every_listed_file_has_its_recorded_digest(self):
        differing = []
        for name, digest in sorted(self.digests.items()):
            path = os.path.join(INSTANCES, name)
            actual = sha256(path) if os.path.isfile(path) else "missing"
            if actual != digest:
                differing.append((name, actual))
        self.assertEqual(differing, [])

    def test_the_folder_holds_exactly_the_listed_instances_and_the_table(self):
        listed = instance_names(self.digests)
        present = instance_names(os.listdir(INSTANCES))
        self.assertEqual(
            (sorted(present - listed), sorted(listed - present)), ([], []),
            "instance files not in the manifest, and listed ones that are absent")
        self.assertEqual(len(listed), INSTANCE_COUNT)
        self.assertTrue(TABLE_NAME in self.digests, f"the manifest does not cover {TABLE_NAME}")

    def test_no_two_instances_differ_only_in_case(self):
        # The harness keys instances by lower-cased name, and a case-insensitive file system
        # keeps only one of the two: either way one of them would never run.
        by_key = {}
        for name in instance_names(self.digests):
            by_key.setdefault(name.lower(), []).append(name)
        self.assertEqual([names for names in by_key.values() if len(names) > 1], [])

    def test_every_instance_has_a_record_and_every_record_an_instance(self):
        records, bad = read_table()
        self.assertEqual(bad, [], "table lines that are no record or repeat an instance")
        keys = {stem(name).lower() for name in instance_names(self.digests)}
        self.assertEqual(
            (sorted(keys - records.keys()), sorted(records.keys() - keys)), ([], []),
            "instances without a record, and records without an instance")


if __name__ == "__main__":
    unittest.main()
