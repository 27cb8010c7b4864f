/*
 * Turns the words of the command line into ReportOptions and describes every command as one
 * constant entry: its texts, its own options, an optional check and the function that does the
 * work. An option entry carries a setter, which receives the raw value and writes one field of the
 * options. Setters with a fixed vocabulary share one lookup, which builds its error from the same
 * word list it searches. The check of a command reads options that are already filled in, so it
 * has its place after the setters and before the command function.
 */
#include "report/command_table.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "report/commands.h"

namespace sorvik {

namespace {

// A value an option takes, by its word on the command line.
template <typename T>
struct Word {
  // A view of a string literal in the tables below, so the characters live as long as the program.
  std::string_view word;
  T value;
};

// "best or mean", "csv, json or markdown".
template <typename T, std::size_t N>
std::string word_list(const Word<T> (&words)[N]) {
  // The separator goes in front of each word: nothing before the first, " or " before the last, ",
  // " before the others. The four export formats give "csv, json, markdown or points". A single
  // word is first and last at once; the test for the first comes first, so no stray " or "
  // appears.
  std::string list;
  for (std::size_t i = 0; i < N; ++i) {
    list += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") + std::string(words[i].word);
  }
  return list;
}

// Sets `into` to the value of `text` among `words`; the error names every word `option` takes.
template <typename T, std::size_t N>
Result<Done> set_word(std::string_view option, const Word<T> (&words)[N], const std::string& text,
                      T& into) {
  // The match is exact and case-sensitive: "CSV" is refused where "csv" is taken. Without a match
  // `into` keeps the value it had.
  for (const Word<T>& word : words) {
    if (word.word == text) {
      into = word.value;
      return Done{};
    }
  }
  // For `--by worst` this reads: --by takes best, mean or pi, not 'worst'.
  return Error{std::string(option) + " takes " + word_list(words) + ", not '" + text + "'"};
}

// A word added here is accepted and named in the error at once, but the help texts further down
// are separate literals and have to be extended by hand.
constexpr Word<CompareBy> kByWords[] = {
    {"best", CompareBy::kBest}, {"mean", CompareBy::kMean}, {"pi", CompareBy::kPi}};
constexpr Word<ExportFormat> kFormatWords[] = {{"csv", ExportFormat::kCsv},
                                               {"json", ExportFormat::kJson},
                                               {"markdown", ExportFormat::kMarkdown},
                                               {"points", ExportFormat::kPoints}};
// Kept apart from the export formats although both belong to an option spelled --format: which
// vocabulary applies depends on the command.
constexpr Word<TableFormat> kTableFormatWords[] = {{"text", TableFormat::kText},
                                                   {"latex", TableFormat::kLatex}};

Result<Done> set_by(const std::string& value, ReportOptions& options) {
  // The option's name is passed only for the error text, so it has to agree with the entry in the
  // option table.
  return set_word("--by", kByWords, value, options.by);
}

// The value is ignored, as the option's entry declares that it takes none; the parameter stays
// because all setters share one signature.
Result<Done> set_fail_on_regression(const std::string&, ReportOptions& options) {
  options.fail_on_regression = true;
  return Done{};
}

// The --format of export. It writes `format`, while the --format of summary and compare writes
// `table_format`, so the two never overwrite each other.
Result<Done> set_format(const std::string& value, ReportOptions& options) {
  return set_word("--format", kFormatWords, value, options.format);
}

Result<Done> set_table_format(const std::string& value, ReportOptions& options) {
  return set_word("--format", kTableFormatWords, value, options.table_format);
}

Result<Done> set_pool(const std::string&, ReportOptions& options) {
  // split_reading hands this on to the split, which then makes one part of all solvers and time
  // limits.
  options.pool = true;
  return Done{};
}

// BASE and NEW are two journals, or two benchmarks of the journals.
Result<Done> check_sides(const ReportOptions& options) {
  // Without --benchmark each journal is a side of its own, so there must be exactly two.
  // read_two_journals takes the first and second journal without testing the count again and
  // relies on this check. The errors dereference `options.command`, which therefore has to be set
  // before the check runs.
  if (options.benchmarks.empty()) {
    if (options.journals.size() != 2) {
      return Error{"compare takes two journals, BASE and NEW, or two --benchmark ids or labels" +
                   use_help(*options.command)};
    }
    return Done{};
  }
  // The number of journals is left open here, as the two benchmarks may lie in any of them. The
  // order of the options matters: the first is BASE, the second NEW.
  if (options.benchmarks.size() != 2) {
    return Error{
        "compare takes two --benchmark ids or labels, BASE first, or none and two "
        "journals" +
        use_help(*options.command)};
  }
  // The words are compared as typed, because the options alone do not tell which benchmarks a word
  // selects.
  if (options.benchmarks[0] == options.benchmarks[1]) {
    return Error{"compare needs two different benchmarks, got " + options.benchmarks[0] + " twice"};
  }
  return Done{};
}

// Shared by summary and compare, so that both accept the same words. The second field says whether
// the option takes a value.
constexpr CommandOption kTableFormatOption = {
    "--format", true,
    "  --format text|latex    text tables (default), or LaTeX tabulars with booktabs rules\n"
    "                         to \\input in a paper (they need no other package)\n",
    set_table_format};

constexpr CommandOption kSummaryOptions[] = {
    {"--pool", false,
     "  --pool                 one summary over every benchmark, though they ran different\n"
     "                         solvers or time limits\n",
     set_pool},
    kTableFormatOption,
};

// What counts as worse for --fail-on-regression follows --by: with `--by pi` a higher mean primal
// integral is a loss, even if the best result improved.
constexpr CommandOption kCompareOptions[] = {
    {"--by", true,
     "  --by best|mean|pi      compare best results (default), mean results, or mean primal\n"
     "                         integrals (lower is better; equal within 1e-9 is a tie)\n",
     set_by},
    {"--fail-on-regression", false,
     "  --fail-on-regression   exit with status 1 when NEW is WORSE on any instance\n",
     set_fail_on_regression},
    kTableFormatOption,
};

// Uses its own entry, not the shared one: here --format selects a data format through set_format,
// and text or latex are refused.
constexpr CommandOption kExportOptions[] = {
    {"--format", true, "  --format csv|json|markdown|points   the output format (default: csv)\n",
     set_format},
};

// The fields are given by position, so a new one must be filled in at the same place in every
// entry. Empty braces stand for a command without options of its own and a null pointer for one
// without a check; only compare has a check. The order of the entries is the order of the general
// help.
constexpr ReportCommand kCommands[] = {
    {
        "benchmarks",
        "one line per benchmark: id, label, start, host, solver, time limit,\n"
        "seed, runs and how it ended",
        "Usage: sorvik_report benchmarks [OPTIONS] JOURNAL...\n"
        "\n"
        "One row per benchmark of the journals, in the order they are met: its id, its\n"
        "label (SORVIK_LABEL), when and where it started, the solver file with the first\n"
        "12 hex digits of its SHA-256, the time limit, the base seed, its run records\n"
        "against the runs it planned, and how it ended: its exit status, the signal that\n"
        "interrupted it, or no end record (killed, or still running).\n",
        false,
        {},
        nullptr,
        benchmarks_command,
    },
    {
        "summary",
        "per instance over all runs: best, mean, worst against the BKS; then CNV\n"
        "and CTD per class and size (LC1 100 ... LRC2 1000); then the failed runs",
        "Usage: sorvik_report summary [OPTIONS] JOURNAL...\n"
        "\n"
        "One part per solver and time limit: a solver is a benchmark's label where it has\n"
        "one, else its solver file by hash, and the runs of two solvers are never pooled\n"
        "into one best unless --pool asks for it. Each part has one row per instance: runs,\n"
        "successful runs (OK), the best result (fewest vehicles, then shortest distance),\n"
        "the mean vehicles and distance of the successful runs, the worst, the mean\n"
        "runtime of all runs, the BKS, and the gap and status of the best and of the mean\n"
        "against the BKS. Then one row per class and size (LC1 100, LC2 100, ...,\n"
        "LRC2 1000): the instances, those with a result (Solved) and those without, CNV\n"
        "and CTD (cumulative vehicles and distance) of the best results beside those of\n"
        "the BKS over the same instances, and the instances at or better than the BKS.\n"
        "PI is the mean primal integral of the runs (of the instances, for a class): the\n"
        "gap to the BKS in percent, 0 to 10, averaged over the time limit; CPU(s) the\n"
        "mean CPU time. Instances are listed by size, class and number. The failed runs\n"
        "come last, with their error and the last line of the solver's standard error.\n",
        true,
        kSummaryOptions,
        nullptr,
        summary_command,
    },
    {
        "compare",
        "two journals or two benchmarks instance by instance, with a sign test",
        "Usage: sorvik_report compare [OPTIONS] BASE NEW\n"
        "       sorvik_report compare [OPTIONS] --benchmark BASE --benchmark NEW JOURNAL...\n"
        "\n"
        "NEW against BASE, per instance that both have runs of: BETTER, EQUAL or WORSE for\n"
        "the best results (or the means, or the mean primal integrals: how far from the\n"
        "BKS the runs were over their whole time limit). A side with a successful run\n"
        "(with a primal integral) beats a side without one. Then the wins, ties and\n"
        "losses, the exact two-sided sign test over the untied instances, CNV and CTD (or\n"
        "the mean primal integrals) per class and size for both sides, and the instances\n"
        "found on one side only. BASE and NEW are two journals, or with two --benchmark\n"
        "options two benchmarks of the journals, the first being BASE; a label stands\n"
        "for every benchmark that carries it.\n",
        true,
        kCompareOptions,
        check_sides,
        compare_command,
    },
    {
        "export",
        "one row per run, as CSV, JSON or Markdown; or one per point of its trajectory",
        "Usage: sorvik_report export --format csv|json|markdown|points [OPTIONS] JOURNAL...\n"
        "\n"
        "One row per selected run with every field of its run record and, after the\n"
        "benchmark's id, the benchmark's label, in the journal's order, then its primal\n"
        "integral (pi): CSV as RFC 4180 has it (a header row, CRLF line ends, null as an\n"
        "empty field), JSON as one array of run objects, or a Markdown table; the routes\n"
        "and the trajectory are JSON arrays. Numbers keep every digit; a distance that is\n"
        "not finite is nan, inf or -inf. With points, one CSV row per point of the runs'\n"
        "trajectories: benchmark, label, index, name, seed, t, vehicles, distance.\n",
        false,
        kExportOptions,
        nullptr,
        export_command,
    },
    {
        "html",
        "one self-contained HTML page: plots and summary tables",
        "Usage: sorvik_report html [OPTIONS] JOURNAL... -o report.html\n"
        "\n"
        "One self-contained HTML page (no script, nothing fetched): the series, each the\n"
        "benchmarks of one label or one benchmark without a label, with their solvers;\n"
        "per series a performance profile (the share of instances whose best result has\n"
        "no more vehicles than the BKS and a distance within x% of it, x from 0 to 10%),\n"
        "the distance gap and the runtime per instance, the convergence (the mean gap to\n"
        "the BKS against the share of the time limit) and the primal integral per\n"
        "instance, with the runs whose solution failed its check; then the summary\n"
        "tables, one part per solver and time limit as summary gives them.\n",
        false,
        {},
        nullptr,
        html_command,
    },
};

}  // namespace

std::span<const ReportCommand> report_commands() {
  // The table has static storage, so the span and pointers to its entries stay valid for the whole
  // run.
  return kCommands;
}

}  // namespace sorvik
