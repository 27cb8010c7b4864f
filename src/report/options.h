#pragma once

// The command line of sorvik_report: what a command is as an entry of the table of commands,
// the options a command line chose, the parser that reads them in any order, and the help texts
// made from the table.

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "report/comparison.h"
#include "report/export.h"
#include "report/report_table.h"

namespace sorvik {

struct ReportOptions;

// An option that only some commands take.
struct CommandOption {
  std::string_view name;  // "--by"
  bool takes_value;
  std::string_view help;  // its lines in the help of a command that takes it
  // Sets the option from `value`, the argument after it (empty for a flag); an error for a
  // value it does not take, one line without "[error] ".
  Result<Done> (*apply)(const std::string& value, ReportOptions& options);
};

// What a command's function is handed.
struct CommandContext {
  const ReportOptions& options;
  std::ostream& out;     // standard output or the file of -o
  std::ostream& errors;  // warnings; errors are returned
  bool colour;           // whether BETTER and WORSE may be coloured
};

// One command, all that the program knows of it.
struct ReportCommand {
  std::string_view name;
  std::string_view brief;  // its lines under "Commands:" in the general help, "\n" between
  std::string_view about;  // its help up to its rules and options: the usage and what it shows
  bool judges;             // it says BETTER and WORSE: its help states the rules and colours
  std::span<const CommandOption> options;  // beyond those every command takes
  // What the command asks of the journals and ids beyond what every command does; none for
  // nothing more.
  Result<Done> (*check)(const ReportOptions& options);
  // Does the work; the exit status, or the error.
  Result<int> (*run)(const CommandContext& context);
};

struct ReportOptions {
  const ReportCommand* command = nullptr;  // none for the general help
  bool help = false;
  std::vector<std::string> journals;    // "-" is standard input
  std::vector<std::string> benchmarks;  // --benchmark ids and labels, in command-line order
  std::optional<std::string> output;    // -o
  CompareBy by = CompareBy::kBest;
  bool fail_on_regression = false;
  ExportFormat format = ExportFormat::kCsv;
  TableFormat table_format = TableFormat::kText;  // --format of summary and compare
  bool pool = false;                              // summary --pool
};

// ". Use sorvik_report {command} --help": the end of a message about how a command is used.
std::string use_help(const ReportCommand& command);

// The command of `commands` called `name`; none when there is no such command.
const ReportCommand* find_command(std::span<const ReportCommand> commands, std::string_view name);

// `arguments` without the program's name, the first naming one of `commands`. An error is one
// line without "[error] ".
Result<ReportOptions> parse_report_options(const std::vector<std::string>& arguments,
                                           std::span<const ReportCommand> commands);

// The text of `sorvik_report --help`, and of `sorvik_report COMMAND --help`.
std::string general_help(std::span<const ReportCommand> commands);
std::string command_help(const ReportCommand& command);

}  // namespace sorvik
