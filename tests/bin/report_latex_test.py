"""The LaTeX tables of sorvik_report compiled by pdflatex: summary and compare with
--format latex, \\input into a document that loads booktabs and nothing else."""

import shutil
import subprocess
import sys
import unittest

from blackbox import SKIPPED, BlackBoxTest
from report_program_test import benchmark_record, lines_of, report, run_record

PDFLATEX = shutil.which("pdflatex")
NEW_LABEL = "new #2, 50% off\n\\bye"

DOCUMENT = r"""\documentclass{article}
\usepackage{booktabs}
\begin{document}
\input{summary.tex}
\input{compare.tex}
\end{document}
"""


class LatexTables(BlackBoxTest):
    def journal(self):
        records = []
        # Names with underscores, a label with characters LaTeX reads as commands, and the
        # percent signs of the gaps: each breaks the document unless escaped. A line break in
        # a label would end the comment it is in and set the rest.
        for benchmark_id, label, distance in (("b1", "base_1 & co", 900.0),
                                              ("b2", NEW_LABEL, 850.0)):
            records.append(benchmark_record(benchmark_id, label=label))
            for name in ("lc101", "LC1_2_1", "lr101"):
                records.append(run_record(benchmark_id, name, 10, distance))
        return self.write_file("j.jsonl", lines_of(records))

    def test_the_tables_compile_with_booktabs_alone(self):
        path = self.journal()
        outputs = {"summary.tex": ["summary", path, "--format", "latex"],
                   "compare.tex": ["compare", path, "--format", "latex", "--benchmark",
                                   "base_1 & co", "--benchmark", NEW_LABEL]}
        for name, args in outputs.items():
            done = report(*args, "-o", self.path(name))
            self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""), name)
        with open(self.path("summary.tex")) as handle:
            summary = handle.read()
        with open(self.path("compare.tex")) as handle:
            compare = handle.read()
        # Two parts of two tables each; compare's instance and class tables.
        self.assertEqual(summary.count("\\begin{tabular}"), 4)
        self.assertEqual(compare.count("\\begin{tabular}"), 2)
        self.assertIn("% base_1 & co, 60 s per run\n", summary)
        self.assertIn("% new #2, 50% off \\bye, 60 s per run\n", summary)
        self.assertIn("% Comparing best results: BASE base_1 & co, NEW new #2, 50% off \\bye\n",
                      compare)
        self.assertIn("LC1\\_2\\_1 & LC1 200 &", summary)
        self.assertIn("\\toprule", compare)

        self.write_file("doc.tex", DOCUMENT)
        compiled = subprocess.run([PDFLATEX, "-interaction=nonstopmode", "-halt-on-error",
                                   "-no-shell-escape", "doc.tex"], cwd=self.scratch,
                                  capture_output=True, timeout=120, stdin=subprocess.DEVNULL)
        log = compiled.stdout.decode(errors="replace")
        self.assertEqual(compiled.returncode, 0, log[-3000:])
        self.assertRegex(log, r"Output written on doc\.pdf \(\d+ pages?")
        self.assertNotRegex(log, r"(?m)^! ")
        with open(self.path("doc.pdf"), "rb") as handle:
            self.assertEqual(handle.read(5), b"%PDF-")


if __name__ == "__main__":
    if PDFLATEX is None:
        print("skipped: pdflatex is not installed; bash scripts/setup-debian.sh installs it "
              "(texlive-latex-base, with booktabs from texlive-latex-recommended)", flush=True)
        sys.exit(SKIPPED)
    unittest.main()
