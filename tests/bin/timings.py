"""What the end-to-end tests compare of the harness's output: everything but the measured times."""

import re


def mask_timings(text):
    """Replaces every measured time by T, keeping table cells at their width."""
    text = re.sub(r"t=\d+\.\ds", "t=T", text)
    text = re.sub(r"(avg|median|max)=\d+\.\ds", r"\1=T", text)
    text = re.sub(r"avg_inner/s=[\d.]+", "avg_inner/s=T", text)
    lines = []
    for line in text.split("\n"):
        cells = line.split(" | ")
        if len(cells) == 9 and re.fullmatch(r"\d+\.\d +", cells[2]):
            cells[2] = "T".ljust(len(cells[2]))
        lines.append(" | ".join(cells))
    return "\n".join(lines)
