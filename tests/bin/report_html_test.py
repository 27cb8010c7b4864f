"""The HTML page of sorvik_report loaded in a real browser: headless Chromium renders it, its
DOM has one performance-profile line per benchmark, and a screenshot shows the lines drawn."""

import json
import os
import re
import shutil
import struct
import subprocess
import unittest
import zlib

from blackbox import BlackBoxTest

REPORT = os.environ["SORVIK_TEST_REPORT"]
CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")

# The first two series colours of the page.
SERIES_COLOURS = [(0x00, 0x72, 0xB2), (0xD5, 0x5E, 0x00)]


def read_png(path):
    """Width, height and rows of RGB(A) tuples of an 8-bit PNG, decoded with the standard library."""
    with open(path, "rb") as handle:
        data = handle.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    position, chunks, header = 8, [], None
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        position += 12 + length
    width, height, depth, colour_type, _, _, interlace = header
    assert depth == 8 and colour_type in (2, 6) and interlace == 0, header
    channels = 3 if colour_type == 2 else 4
    raw = zlib.decompress(b"".join(chunks))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            corner = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                estimate = left + up - corner
                pa, pb, pc = abs(estimate - left), abs(estimate - up), abs(estimate - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc
                                      else corner)) & 0xFF
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, channels)])
        previous = line
    return width, height, rows


def run_record(benchmark_id, name, vehicles, distance, bks):
    return {"type": "run", "benchmark": benchmark_id, "index": 0, "instance": f"/p/{name}.txt",
            "instance_sha256": None, "name": name, "key": name.lower(), "group": "LC",
            "seed": 1, "time_limit": 60, "initial_method": "default", "solver_sha256": None,
            "exit_code": 0, "vehicles": vehicles, "distance": distance, "main_iters": 1,
            "ges_runs": 1, "ges_inner_iters": 1, "runtime_s": distance / 100, "error": None,
            "bks_vehicles": bks[0], "bks_distance": bks[1], "status": "EQUAL",
            "stderr_tail": None, "resumed": False, "resumed_from": None,
            "finished": "2026-12-17T05:01:00.000Z"}


@unittest.skipIf(CHROMIUM is None, "chromium is not installed (scripts/setup-debian.sh installs it)")
class HtmlInABrowser(BlackBoxTest):
    def chromium(self, *args):
        command = [CHROMIUM, "--headless", "--disable-gpu", "--hide-scrollbars",
                   f"--user-data-dir={self.path('profile')}", *args]
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")  # Chromium refuses to run as root otherwise
        done = subprocess.run(command, capture_output=True, timeout=120,
                              stdin=subprocess.DEVNULL, cwd=self.scratch)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace")[-2000:])
        return done.stdout

    def write_report(self, benchmarks, trajectories=False):
        records = []
        for number, benchmark_id in enumerate(benchmarks):
            records.append({"type": "benchmark", "format": 1, "id": benchmark_id,
                            "started": "2026-12-17T05:00:00.000Z", "host": "h", "runs": 20})
            for i in range(1, 21):
                name = f"lc{100 * (1 + i // 10) + i % 10:03d}" if i % 10 else f"LC1_2_{i}"
                gap = (i * (number + 1)) % 9 / 100
                record = run_record(benchmark_id, name, 10, 800 * (1 + gap), (10, 800.0))
                if trajectories:
                    # More vehicles at first, then the result, each benchmark later than the last.
                    record["trajectory"] = [[1.0 + i, 11, 700.0],
                                            [10.0 * (number + 1) + i, 10, record["distance"]]]
                records.append(record)
        journal = self.write_file("j.jsonl", "".join(json.dumps(r) + "\n" for r in records))
        page = self.path("report.html")
        done = subprocess.run([REPORT, "html", journal, "-o", page], capture_output=True,
                              timeout=60)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
        return page

    def test_the_page_renders_with_one_profile_line_per_benchmark(self):
        benchmarks = ["base", "candidate", "third"]
        page = self.write_report(benchmarks)
        dom = self.chromium("--dump-dom", "file://" + page).decode()
        lines = re.findall(r'<polyline class="profile" data-benchmark="([^"]*)"[^>]*points="([^"]*)"',
                           dom)
        self.assertEqual([benchmark for benchmark, _ in lines], benchmarks)
        for benchmark, points in lines:
            with self.subTest(benchmark=benchmark):
                ys = {pair.split(",")[1] for pair in points.split()}
                self.assertGreater(len(ys), 2, points)  # a staircase, not a flat line
        self.assertEqual(dom.count("<svg "), 3)
        # The summary table: a row per instance and per class and size.
        self.assertEqual(dom.count('<tr><td class="left">'), 20 + 3)
        self.assertIn('<tr><td class="left">lc101</td>', dom)

        shot = self.path("shot.png")
        self.chromium(f"--screenshot={shot}", "--window-size=1000,1600", "file://" + page)
        width, height, rows = read_png(shot)
        self.assertEqual((width, height), (1000, 1600))
        pixels = [pixel for row in rows for pixel in row]
        not_white = sum(1 for p in pixels if p != (255, 255, 255))
        self.assertGreater(not_white, len(pixels) // 100, "the screenshot is blank")
        for colour in SERIES_COLOURS:
            with self.subTest(colour=colour):
                drawn = sum(1 for p in pixels if all(abs(a - b) <= 24 for a, b in zip(p, colour)))
                self.assertGreater(drawn, 200, f"too few pixels of {colour}")


    def test_the_convergence_plot_has_one_falling_line_per_benchmark(self):
        benchmarks = ["sooner", "later"]
        page = self.write_report(benchmarks, trajectories=True)
        dom = self.chromium("--dump-dom", "file://" + page).decode()
        lines = re.findall(r'<polyline class="convergence" data-benchmark="([^"]*)"[^>]*'
                           r'points="([^"]*)"', dom)
        self.assertEqual([benchmark for benchmark, _ in lines], benchmarks)
        for benchmark, points in lines:
            with self.subTest(benchmark=benchmark):
                ys = [float(pair.split(",")[1]) for pair in points.split()]
                # The gap only falls: SVG's y grows downwards. It starts at the cap, the top.
                self.assertEqual(ys, sorted(ys))
                self.assertEqual(ys[0], 16.0)
                self.assertGreater(ys[-1], ys[0])
        self.assertEqual(dom.count("<svg "), 5)
        self.assertIn(">Primal integral</text>", dom)


if __name__ == "__main__":
    unittest.main()
