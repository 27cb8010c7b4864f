"""Times several commands in interleaved rounds, so that a slow moment of the machine falls on
all of them alike, and prints one line per command: label, median and least wall time in
seconds, peak resident memory in KiB of its largest process, and the time of every round
(comma-separated, in round order, so that a caller can compare commands round by round). On a
shared machine the least time is the better estimate of what a command costs by itself.

    measure.py ROUNDS LABEL -- COMMAND... [--- LABEL -- COMMAND...]...

The memory comes from GNU time: a process started from Python directly would carry Python's
own pages in its high-water mark."""

import os
import statistics
import subprocess
import sys
import tempfile
import time


def parse(arguments):
    commands, label, command = [], None, None
    for argument in arguments + ["---"]:
        if argument == "---":
            commands.append((label, command))
            label, command = None, None
        elif label is None:
            label = argument
        elif command is None:
            command = []  # the "--" after the label
        else:
            command.append(argument)
    return commands


def main():
    rounds = int(sys.argv[1])
    commands = parse(sys.argv[2:])
    times = {label: [] for label, _ in commands}
    peaks = {label: 0 for label, _ in commands}
    with tempfile.TemporaryDirectory() as scratch:
        report = os.path.join(scratch, "time.out")
        for _ in range(rounds):
            for label, command in commands:
                start = time.perf_counter()
                subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report, *command], check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                times[label].append(time.perf_counter() - start)
                with open(report) as lines:
                    peaks[label] = max(peaks[label], int(lines.read().split()[-1]))
    for label, _ in commands:
        rounds_text = ",".join(f"{seconds:.4f}" for seconds in times[label])
        print(f"{label}\t{statistics.median(times[label]):.3f}\t{min(times[label]):.3f}"
              f"\t{peaks[label]}\t{rounds_text}")


if __name__ == "__main__":
    main()
