/*
 * Parses the command line of sorvik_report against a table of commands and builds the help texts
 * from the same table. The first argument picks the command or asks for the general help; the rest
 * are walked once, each one being a journal, a common option or an option from the command's own
 * table. When the walk ends without a help request, the journals are checked, and the command's
 * own check comes last. Errors are returned as values, with nothing printed here.
 */
#include "report/options.h"

#include <algorithm>

#include "platform/text.h"

namespace sorvik {

namespace {

constexpr std::string_view kJournals =
    "Journals: benchmark_sorvik appends every benchmark it runs to a journal when the\n"
    "environment variable SORVIK_JOURNAL=<path> is set (a relative path is taken against the\n"
    "project root; several benchmarks may share one file). JOURNAL is such a file, or - for\n"
    "standard input. A line that is not a record (a benchmark killed mid-write) is skipped\n"
    "with a warning. A resumed run is the run it was copied from: it counts once.\n";

constexpr std::string_view kCommonOptions =
    "  --benchmark ID      only the runs of this benchmark, or of every benchmark with\n"
    "                      this label (SORVIK_LABEL); repeatable; default: every\n"
    "                      benchmark in the journals\n"
    "  -o, --output FILE   write to FILE instead of standard output\n"
    "  -h, --help          this text\n";

constexpr std::string_view kExitStatus =
    "Exit status: 0 done, 1 only for compare --fail-on-regression finding a regression,\n"
    "2 any error.\n";

constexpr std::string_view kRules =
    "Results are judged as benchmark_sorvik judges them: fewer vehicles first, then a\n"
    "distance shorter by more than 1e-6 is BETTER, within 1e-6 EQUAL.\n"
    "In a terminal BETTER is green and WORSE red, unless NO_COLOR is set.\n";

// Where the brief of a command goes on under "Commands:".
constexpr std::size_t kBriefColumn = 14;

// The options after the command. A step gives false for an argument the command does not take,
// and an error for a missing or bad value.
struct Parser {
  // A reference to the caller's options: what an option sets is there as soon as take_option
  // returns, with nothing to copy back.
  ReportOptions& options;
  const std::vector<std::string>& arguments;
  // Index of the next argument not yet used; it starts at 1 because arguments[0] is the command
  // word.
  std::size_t next = 1;

  // Takes the next argument whatever it looks like, so "-o --help" names an output file "--help"
  // and does not ask for help. Moving `next` on keeps the value from being read again as a journal
  // or an option.
  Result<std::string> value_of(const std::string& option) {
    if (next >= arguments.size()) {
      return Error{option + " requires a value"};
    }
    return arguments[next++];
  }

  // One option at arguments[next - 1].
  Result<bool> take_option(const std::string& option) {
    // The common options are matched before the command's table, so a table entry with one of
    // these names would not be reached.
    if (option == "--benchmark" || option == "-o" || option == "--output") {
      Result<std::string> value = value_of(option);
      if (!value.ok()) {
        return Error{value.error()};
      }
      // Repeated --benchmark options add up, while a repeated -o keeps only the last file.
      if (option == "--benchmark") {
        options.benchmarks.push_back(std::move(value.value()));
      } else {
        options.output = std::move(value.value());
      }
      return true;
    }
    const std::span<const CommandOption> own = options.command->options;
    const auto found = std::find_if(own.begin(), own.end(),
                                    [&](const CommandOption& one) { return one.name == option; });
    if (found == own.end()) {
      return false;
    }
    // A flag is applied with no value.
    const Result<std::string> value = found->takes_value ? value_of(option) : std::string();
    if (!value.ok()) {
      return Error{value.error()};
    }
    // Called without a null test, so every entry in a command's table needs an `apply`.
    if (Result<Done> applied = found->apply(value.value(), options); !applied.ok()) {
      return Error{applied.error()};
    }
    return true;
  }
};

// The command's own check runs last and can therefore count on at least one journal and at most
// one "-". A null `check` means there is nothing more to ask.
Result<Done> check_journals(const ReportOptions& options) {
  const ReportCommand& command = *options.command;
  if (options.journals.empty()) {
    return Error{"no journal given" + use_help(command)};
  }
  if (std::count(options.journals.begin(), options.journals.end(), "-") > 1) {
    return Error{"standard input (-) can be read only once"};
  }
  return command.check ? command.check(options) : Done{};
}

// The options and journals after the command word.
Result<ReportOptions> parse_arguments(ReportOptions options,
                                      const std::vector<std::string>& arguments) {
  // The parser refers to this function's own copy of the options, the one returned at the end.
  Parser parser{options, arguments};
  bool options_ended = false;
  while (parser.next < arguments.size()) {
    const std::string& argument = arguments[parser.next++];
    // A lone "-" is a journal although it starts with a dash, and after "--" everything is, so a
    // file called "-x" can be given as "-- -x".
    if (options_ended || argument == "-" || !argument.starts_with("-")) {
      options.journals.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    if (argument == "-h" || argument == "--help") {
      // Returns before the journals are checked, so help works with none given. An error in an
      // argument further left is still reported first, and arguments further right are not looked
      // at.
      options.help = true;
      return options;
    }
    const Result<bool> taken = parser.take_option(argument);
    if (!taken.ok()) {
      return Error{taken.error()};
    }
    if (!taken.value()) {
      return Error{"unknown argument '" + argument + "'" + use_help(*options.command)};
    }
  }
  if (Result<Done> checked = check_journals(options); !checked.ok()) {
    return Error{checked.error()};
  }
  return options;
}

// What every command's help ends with.
std::string help_end() {
  return std::string(kCommonOptions) + "\n" + std::string(kJournals) + "\n";
}

}  // namespace

std::string use_help(const ReportCommand& command) {
  return ". Use sorvik_report " + std::string(command.name) + " --help";
}

// The pointer leads into the caller's table, which must outlive the options that keep it.
const ReportCommand* find_command(std::span<const ReportCommand> commands, std::string_view name) {
  for (const ReportCommand& command : commands) {
    if (command.name == name) {
      return &command;
    }
  }
  return nullptr;
}

Result<ReportOptions> parse_report_options(const std::vector<std::string>& arguments,
                                           std::span<const ReportCommand> commands) {
  ReportOptions options;
  if (arguments.empty()) {
    return Error{"missing command. Use sorvik_report --help"};
  }
  // `command` stays null here, which is how the general help is told from the help of a command.
  if (arguments[0] == "-h" || arguments[0] == "--help") {
    options.help = true;
    return options;
  }
  options.command = find_command(commands, arguments[0]);
  if (options.command == nullptr) {
    return Error{"unknown command '" + arguments[0] + "'. Use sorvik_report --help"};
  }
  return parse_arguments(std::move(options), arguments);
}

std::string general_help(std::span<const ReportCommand> commands) {
  std::string listed;
  for (const ReportCommand& command : commands) {
    std::string brief(command.brief);
    // Indents the continuation lines of a brief. The increment steps past the line break, the
    // spaces go in there, and the next search starts at those spaces, so the same break is not
    // found twice.
    for (std::size_t at = brief.find('\n'); at != std::string::npos; at = brief.find('\n', at)) {
      brief.insert(++at, kBriefColumn, ' ');
    }
    // Two leading spaces and a name padded to 12 put the brief at column 14, level with its
    // indented continuation lines.
    listed += "  " + pad_right(command.name, kBriefColumn - 2) + brief + "\n";
  }
  return "sorvik_report: what the journals of benchmark_sorvik say about a solver\n"
         "\n"
         "Usage: sorvik_report COMMAND [OPTIONS] JOURNAL...\n"
         "\n"
         "Commands:\n" +
         listed +
         "\n"
         "Options may stand before or after the journals:\n" +
         help_end() + "sorvik_report COMMAND --help describes a command and its own options.\n\n" +
         std::string(kExitStatus);
}

// The pieces are joined as they stand, so `about` and each option's help must bring their own
// final line break.
std::string command_help(const ReportCommand& command) {
  std::string help(command.about);
  if (command.judges) {
    help += kRules;
  }
  help += "\nOptions:\n";
  for (const CommandOption& option : command.options) {
    help += option.help;
  }
  return help + help_end() + std::string(kExitStatus);
}

}  // namespace sorvik
