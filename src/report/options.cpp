#include "report/options.h"

#include <algorithm>
#include <string_view>

namespace sorvik {

namespace {

struct CommandName {
  std::string_view word;
  ReportCommand command;
};
constexpr CommandName kCommands[] = {
    {"summary", ReportCommand::kSummary},
    {"compare", ReportCommand::kCompare},
    {"export", ReportCommand::kExport},
    {"html", ReportCommand::kHtml},
};

std::string_view command_word(ReportCommand command) {
  for (const CommandName& name : kCommands) {
    if (name.command == command) {
      return name.word;
    }
  }
  return "summary";
}

std::string use_help(ReportCommand command) {
  return ". Use sorvik_report " + std::string(command_word(command)) + " --help";
}

constexpr std::string_view kJournals =
    "Journals: benchmark_sorvik appends every benchmark it runs to a journal when the\n"
    "environment variable SORVIK_JOURNAL=<path> is set (a relative path is taken against the\n"
    "project root; several benchmarks may share one file). JOURNAL is such a file, or - for\n"
    "standard input. A line that is not a record (a benchmark killed mid-write) is skipped\n"
    "with a warning. A resumed run is the run it was copied from: it counts once.\n";

constexpr std::string_view kCommonOptions =
    "  --benchmark ID      only the runs of this benchmark (repeatable; default: every\n"
    "                      benchmark in the journals)\n"
    "  -o, --output FILE   write to FILE instead of standard output\n"
    "  -h, --help          this text\n";

constexpr std::string_view kExitStatus =
    "Exit status: 0 done, 1 only for compare --fail-on-regression finding a regression,\n"
    "2 any error.\n";

constexpr std::string_view kRules =
    "Results are judged as benchmark_sorvik judges them: fewer vehicles first, then a\n"
    "distance shorter by more than 1e-6 is BETTER, within 1e-6 EQUAL.\n";

// The options only one command takes; a parser step returns false for an argument it does not
// know, and an error for a bad value.
struct Parser {
  ReportOptions& options;
  const std::vector<std::string>& arguments;
  std::size_t next = 1;

  std::optional<std::string> value_of(const std::string& option, std::optional<Error>& error) {
    if (next >= arguments.size()) {
      error = Error{option + " requires a value"};
      return std::nullopt;
    }
    return arguments[next++];
  }

  // One option at arguments[next - 1]; false when the command does not take it.
  bool take_option(const std::string& option, std::optional<Error>& error) {
    if (option == "--benchmark") {
      if (std::optional<std::string> id = value_of(option, error)) {
        options.benchmarks.push_back(*id);
      }
      return true;
    }
    if (option == "-o" || option == "--output") {
      if (std::optional<std::string> path = value_of(option, error)) {
        options.output = *path;
      }
      return true;
    }
    if (options.command == ReportCommand::kCompare) {
      return take_compare_option(option, error);
    }
    if (options.command == ReportCommand::kExport && option == "--format") {
      if (std::optional<std::string> format = value_of(option, error)) {
        take_format(*format, error);
      }
      return true;
    }
    return false;
  }

  bool take_compare_option(const std::string& option, std::optional<Error>& error) {
    if (option == "--fail-on-regression") {
      options.fail_on_regression = true;
      return true;
    }
    if (option != "--by") {
      return false;
    }
    if (std::optional<std::string> by = value_of(option, error)) {
      if (*by == "best") {
        options.by = CompareBy::kBest;
      } else if (*by == "mean") {
        options.by = CompareBy::kMean;
      } else {
        error = Error{"--by takes best or mean, not '" + *by + "'"};
      }
    }
    return true;
  }

  void take_format(const std::string& format, std::optional<Error>& error) {
    if (format == "csv") {
      options.format = ExportFormat::kCsv;
    } else if (format == "json") {
      options.format = ExportFormat::kJson;
    } else if (format == "markdown") {
      options.format = ExportFormat::kMarkdown;
    } else {
      error = Error{"--format takes csv, json or markdown, not '" + format + "'"};
    }
  }
};

std::optional<Error> check_journals(const ReportOptions& options, ReportCommand command) {
  if (options.journals.empty()) {
    return Error{"no journal given" + use_help(command)};
  }
  if (std::count(options.journals.begin(), options.journals.end(), "-") > 1) {
    return Error{"standard input (-) can be read only once"};
  }
  if (command != ReportCommand::kCompare) {
    return std::nullopt;
  }
  if (options.benchmarks.empty()) {
    if (options.journals.size() != 2) {
      return Error{"compare takes two journals, BASE and NEW, or two --benchmark ids" +
                   use_help(command)};
    }
    return std::nullopt;
  }
  if (options.benchmarks.size() != 2) {
    return Error{"compare takes two --benchmark ids, BASE first, or none and two journals" +
                 use_help(command)};
  }
  if (options.benchmarks[0] == options.benchmarks[1]) {
    return Error{"compare needs two different benchmarks, got " + options.benchmarks[0] + " twice"};
  }
  return std::nullopt;
}

}  // namespace

Result<ReportOptions> parse_report_options(const std::vector<std::string>& arguments) {
  ReportOptions options;
  if (arguments.empty()) {
    return Error{"missing command. Use sorvik_report --help"};
  }
  if (arguments[0] == "-h" || arguments[0] == "--help") {
    options.help = true;
    return options;
  }
  const auto* named =
      std::find_if(std::begin(kCommands), std::end(kCommands),
                   [&](const CommandName& name) { return name.word == arguments[0]; });
  if (named == std::end(kCommands)) {
    return Error{"unknown command '" + arguments[0] + "'. Use sorvik_report --help"};
  }
  options.command = named->command;
  const ReportCommand command = named->command;
  Parser parser{options, arguments};
  bool options_ended = false;
  while (parser.next < arguments.size()) {
    const std::string& argument = arguments[parser.next++];
    if (options_ended || argument == "-" || !argument.starts_with("-")) {
      options.journals.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    if (argument == "-h" || argument == "--help") {
      options.help = true;
      return options;
    }
    std::optional<Error> error;
    if (!parser.take_option(argument, error)) {
      return Error{"unknown argument '" + argument + "'" + use_help(command)};
    }
    if (error) {
      return *error;
    }
  }
  if (std::optional<Error> error = check_journals(options, command)) {
    return *error;
  }
  return options;
}

std::string general_help() {
  return "sorvik_report: what the journals of benchmark_sorvik say about a solver\n"
         "\n"
         "Usage: sorvik_report COMMAND [OPTIONS] JOURNAL...\n"
         "\n"
         "Commands:\n"
         "  summary   per instance over all runs: best, mean, worst against the BKS; then CNV\n"
         "            and CTD per class and size (LC1 100 ... LRC2 1000)\n"
         "  compare   two journals or two benchmarks instance by instance, with a sign test\n"
         "  export    one row per run, as CSV, JSON or Markdown\n"
         "  html      one self-contained HTML page: summary table and plots\n"
         "\n"
         "Options may stand before or after the journals:\n" +
         std::string(kCommonOptions) + "\n" + std::string(kJournals) + "\n" +
         "sorvik_report COMMAND --help describes a command and its own options.\n\n" +
         std::string(kExitStatus);
}

std::string command_help(ReportCommand command) {
  switch (command) {
    case ReportCommand::kSummary:
      return "Usage: sorvik_report summary [OPTIONS] JOURNAL...\n"
             "\n"
             "One row per instance over all selected runs: runs, successful runs (OK), the best\n"
             "result (fewest vehicles, then shortest distance), the mean vehicles and distance\n"
             "of the successful runs, the worst, the mean runtime of all runs, the BKS, and the\n"
             "gap and status of the best and of the mean against the BKS. Then one row per\n"
             "class and size (LC1 100, LC2 100, ..., LRC2 1000): the instances, those with a\n"
             "result (Solved), CNV and CTD (cumulative vehicles and distance) of the best\n"
             "results beside those of the BKS, and the instances at or better than the BKS.\n" +
             std::string(kRules) +
             "In a terminal BETTER is green and WORSE red, unless NO_COLOR is set.\n"
             "\n"
             "Options:\n" +
             std::string(kCommonOptions) + "\n" + std::string(kJournals) + "\n" +
             std::string(kExitStatus);
    case ReportCommand::kCompare:
      return "Usage: sorvik_report compare [OPTIONS] BASE NEW\n"
             "       sorvik_report compare [OPTIONS] --benchmark BASE_ID --benchmark NEW_ID "
             "JOURNAL...\n"
             "\n"
             "NEW against BASE, per instance that both have runs of: BETTER, EQUAL or WORSE for\n"
             "the best results (or the means). A side with a successful run beats a side\n"
             "without one. Then the wins, ties and losses, the exact two-sided sign test over\n"
             "the untied instances, CNV and CTD per class and size for both sides, and the\n"
             "instances found on one side only. BASE and NEW are two journals, or with two\n"
             "--benchmark options two benchmarks of the journals, the first being BASE.\n" +
             std::string(kRules) +
             "In a terminal BETTER is green and WORSE red, unless NO_COLOR is set.\n"
             "\n"
             "Options:\n"
             "  --by best|mean         compare best results (default) or mean results\n"
             "  --fail-on-regression   exit with status 1 when NEW is WORSE on any instance\n" +
             std::string(kCommonOptions) + "\n" + std::string(kJournals) + "\n" +
             std::string(kExitStatus);
    case ReportCommand::kExport:
      return "Usage: sorvik_report export --format csv|json|markdown [OPTIONS] JOURNAL...\n"
             "\n"
             "One row per selected run with every field of its run record, in the journal's\n"
             "order: CSV as RFC 4180 has it (a header row, CRLF line ends, null as an empty\n"
             "field), JSON as one array of run objects, or a Markdown table. Numbers keep\n"
             "every digit; a distance that is not finite is nan, inf or -inf.\n"
             "\n"
             "Options:\n"
             "  --format csv|json|markdown   the output format (default: csv)\n" +
             std::string(kCommonOptions) + "\n" + std::string(kJournals) + "\n" +
             std::string(kExitStatus);
    case ReportCommand::kHtml:
      return "Usage: sorvik_report html [OPTIONS] JOURNAL... -o report.html\n"
             "\n"
             "One self-contained HTML page (no script, nothing fetched): per selected\n"
             "benchmark a performance profile (the share of instances whose best result has no\n"
             "more vehicles than the BKS and a distance within x% of it, x from 0 to 10%), the\n"
             "distance gap and the runtime per instance; then the summary tables.\n"
             "\n"
             "Options:\n" +
             std::string(kCommonOptions) + "\n" + std::string(kJournals) + "\n" +
             std::string(kExitStatus);
  }
  return general_help();
}

}  // namespace sorvik
