#pragma once

// The command line of sorvik_report: a command, journals and options in any order, and the
// help texts.

#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"
#include "report/comparison.h"
#include "report/export.h"

namespace sorvik {

enum class ReportCommand { kSummary, kCompare, kExport, kHtml };

struct ReportOptions {
  std::optional<ReportCommand> command;  // none for the general help
  bool help = false;
  std::vector<std::string> journals;    // "-" is standard input
  std::vector<std::string> benchmarks;  // --benchmark, in command-line order
  std::optional<std::string> output;    // -o
  CompareBy by = CompareBy::kBest;
  bool fail_on_regression = false;
  ExportFormat format = ExportFormat::kCsv;
};

// `arguments` without the program's name. An error is one line without "[error] ".
Result<ReportOptions> parse_report_options(const std::vector<std::string>& arguments);

// The text of `sorvik_report --help`, and of `sorvik_report COMMAND --help`.
std::string general_help();
std::string command_help(ReportCommand command);

}  // namespace sorvik
