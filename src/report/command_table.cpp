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
  std::string_view word;
  T value;
};

// "best or mean", "csv, json or markdown".
template <typename T, std::size_t N>
std::string word_list(const Word<T> (&words)[N]) {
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
  for (const Word<T>& word : words) {
    if (word.word == text) {
      into = word.value;
      return Done{};
    }
  }
  return Error{std::string(option) + " takes " + word_list(words) + ", not '" + text + "'"};
}

constexpr Word<CompareBy> kByWords[] = {
    {"best", CompareBy::kBest}, {"mean", CompareBy::kMean}, {"pi", CompareBy::kPi}};
constexpr Word<ExportFormat> kFormatWords[] = {{"csv", ExportFormat::kCsv},
                                               {"json", ExportFormat::kJson},
                                               {"markdown", ExportFormat::kMarkdown},
                                               {"points", ExportFormat::kPoints}};

Result<Done> set_by(const std::string& value, ReportOptions& options) {
  return set_word("--by", kByWords, value, options.by);
}

Result<Done> set_fail_on_regression(const std::string&, ReportOptions& options) {
  options.fail_on_regression = true;
  return Done{};
}

Result<Done> set_format(const std::string& value, ReportOptions& options) {
  return set_word("--format", kFormatWords, value, options.format);
}

// BASE and NEW are two journals, or two benchmarks of the journals.
Result<Done> check_sides(const ReportOptions& options) {
  if (options.benchmarks.empty()) {
    if (options.journals.size() != 2) {
      return Error{"compare takes two journals, BASE and NEW, or two --benchmark ids" +
                   use_help(*options.command)};
    }
    return Done{};
  }
  if (options.benchmarks.size() != 2) {
    return Error{"compare takes two --benchmark ids, BASE first, or none and two journals" +
                 use_help(*options.command)};
  }
  if (options.benchmarks[0] == options.benchmarks[1]) {
    return Error{"compare needs two different benchmarks, got " + options.benchmarks[0] + " twice"};
  }
  return Done{};
}

constexpr CommandOption kCompareOptions[] = {
    {"--by", true,
     "  --by best|mean|pi      compare best results (default), mean results, or mean primal\n"
     "                         integrals (lower is better; equal within 1e-9 is a tie)\n",
     set_by},
    {"--fail-on-regression", false,
     "  --fail-on-regression   exit with status 1 when NEW is WORSE on any instance\n",
     set_fail_on_regression},
};

constexpr CommandOption kExportOptions[] = {
    {"--format", true, "  --format csv|json|markdown|points   the output format (default: csv)\n",
     set_format},
};

constexpr ReportCommand kCommands[] = {
    {
        "summary",
        "per instance over all runs: best, mean, worst against the BKS; then CNV\n"
        "and CTD per class and size (LC1 100 ... LRC2 1000)",
        "Usage: sorvik_report summary [OPTIONS] JOURNAL...\n"
        "\n"
        "One row per instance over all selected runs: runs, successful runs (OK), the best\n"
        "result (fewest vehicles, then shortest distance), the mean vehicles and distance\n"
        "of the successful runs, the worst, the mean runtime of all runs, the BKS, and the\n"
        "gap and status of the best and of the mean against the BKS. Then one row per\n"
        "class and size (LC1 100, LC2 100, ..., LRC2 1000): the instances, those with a\n"
        "result (Solved), CNV and CTD (cumulative vehicles and distance) of the best\n"
        "results beside those of the BKS, and the instances at or better than the BKS.\n"
        "PI, last in both, is the mean primal integral of the runs (of the instances, for\n"
        "a class): the gap to the BKS in percent, 0 to 10, averaged over the time limit.\n",
        true,
        {},
        nullptr,
        summary_command,
    },
    {
        "compare",
        "two journals or two benchmarks instance by instance, with a sign test",
        "Usage: sorvik_report compare [OPTIONS] BASE NEW\n"
        "       sorvik_report compare [OPTIONS] --benchmark BASE_ID --benchmark NEW_ID "
        "JOURNAL...\n"
        "\n"
        "NEW against BASE, per instance that both have runs of: BETTER, EQUAL or WORSE for\n"
        "the best results (or the means, or the mean primal integrals: how far from the\n"
        "BKS the runs were over their whole time limit). A side with a successful run\n"
        "(with a primal integral) beats a side without one. Then the wins, ties and\n"
        "losses, the exact two-sided sign test over the untied instances, CNV and CTD (or\n"
        "the mean primal integrals) per class and size for both sides, and the instances\n"
        "found on one side only. BASE and NEW are two journals, or with two\n"
        "--benchmark options two benchmarks of the journals, the first being BASE.\n",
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
        "One row per selected run with every field of its run record, in the journal's\n"
        "order, then its primal integral (pi): CSV as RFC 4180 has it (a header row, CRLF\n"
        "line ends, null as an empty field), JSON as one array of run objects, or a\n"
        "Markdown table; the routes and the trajectory are JSON arrays. Numbers keep\n"
        "every digit; a distance that is not finite is nan, inf or -inf. With points, one\n"
        "CSV row per point of the runs' trajectories: benchmark, index, name, seed, t,\n"
        "vehicles, distance.\n",
        false,
        kExportOptions,
        nullptr,
        export_command,
    },
    {
        "html",
        "one self-contained HTML page: summary table and plots",
        "Usage: sorvik_report html [OPTIONS] JOURNAL... -o report.html\n"
        "\n"
        "One self-contained HTML page (no script, nothing fetched): per selected\n"
        "benchmark a performance profile (the share of instances whose best result has no\n"
        "more vehicles than the BKS and a distance within x% of it, x from 0 to 10%), the\n"
        "distance gap and the runtime per instance; the convergence (the mean gap to the\n"
        "BKS against the share of the time limit) and the primal integral per instance,\n"
        "with the runs whose solution failed its check; then the summary tables.\n",
        false,
        {},
        nullptr,
        html_command,
    },
};

}  // namespace

std::span<const ReportCommand> report_commands() {
  return kCommands;
}

}  // namespace sorvik
