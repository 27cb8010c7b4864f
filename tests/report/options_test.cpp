/*
 * Holds the command line parser and the help texts of the report program to the command table that
 * drives both. Arguments go through parse_report_options with report_commands(), which gives
 * either a ReportOptions, whose command is null when general help was asked for, or an error
 * message. One help test walks the same table, so a command or option added there without its line
 * in the help fails it.
 */
#include "report/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/command_table.h"

namespace sorvik {
namespace {

using Args = std::vector<std::string>;

// Passes the real command table so that the tests need only give arguments. The qualified name
// reaches the two-argument function in sorvik instead of this one.
Result<ReportOptions> parse_report_options(const Args& arguments) {
  return sorvik::parse_report_options(arguments, report_commands());
}

// The name of the command a command line chose; empty for none.
std::string_view command_of(const ReportOptions& options) {
  return options.command == nullptr ? "" : options.command->name;
}

// EXPECT_NE records a failure but does not stop, and a reference has to be returned, so an unknown
// name falls back to the first command instead of dereferencing null.
const ReportCommand& command_named(std::string_view name) {
  const ReportCommand* command = find_command(report_commands(), name);
  EXPECT_NE(command, nullptr) << name;
  return command == nullptr ? report_commands().front() : *command;
}

TEST(ParseReportOptions, TakesOptionsBeforeAndAfterTheJournals) {
  // -b2 follows --benchmark and is taken as its value despite the dash, and a lone - is a journal,
  // standard input. Both --benchmark values are kept in the order given, which matters to compare,
  // where BASE comes first.
  const Result<ReportOptions> parsed =
      parse_report_options({"compare", "--by", "mean", "a.jsonl", "--benchmark", "b1", "-",
                            "--fail-on-regression", "--benchmark", "-b2", "-o", "out.txt"});
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const ReportOptions& options = parsed.value();
  EXPECT_EQ(command_of(options), "compare");
  EXPECT_EQ(options.journals, (Args{"a.jsonl", "-"}));
  EXPECT_EQ(options.benchmarks, (Args{"b1", "-b2"}));
  EXPECT_EQ(options.output, "out.txt");
  EXPECT_EQ(options.by, CompareBy::kMean);
  EXPECT_TRUE(options.fail_on_regression);
  EXPECT_FALSE(options.help);

  // After -- each argument is a journal, so -o here names a file and does not ask for a value.
  const Result<ReportOptions> after_dashes =
      parse_report_options({"export", "--format", "markdown", "--", "--odd-name.jsonl", "-o"});
  ASSERT_TRUE(after_dashes.ok()) << after_dashes.error();
  EXPECT_EQ(after_dashes.value().journals, (Args{"--odd-name.jsonl", "-o"}));
  EXPECT_EQ(after_dashes.value().format, ExportFormat::kMarkdown);

  // --format fills a different field by command: table_format for summary and compare, format for
  // export.
  const Result<ReportOptions> summary =
      parse_report_options({"summary", "--pool", "a.jsonl", "--format", "latex"});
  ASSERT_TRUE(summary.ok()) << summary.error();
  EXPECT_TRUE(summary.value().pool);
  EXPECT_EQ(summary.value().table_format, TableFormat::kLatex);
  const Result<ReportOptions> plain = parse_report_options({"compare", "a", "b"});
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_FALSE(plain.value().pool);
  EXPECT_EQ(plain.value().table_format, TableFormat::kText);
}

TEST(ParseReportOptions, GivesHelpForTheProgramAndForEachCommand) {
  const Result<ReportOptions> general = parse_report_options({"--help"});
  ASSERT_TRUE(general.ok());
  EXPECT_TRUE(general.value().help);
  EXPECT_EQ(command_of(general.value()), "");
  // Help wins over the unknown --bad after it, which would be an error otherwise.
  const Result<ReportOptions> command = parse_report_options({"html", "x.jsonl", "-h", "--bad"});
  ASSERT_TRUE(command.ok());
  EXPECT_TRUE(command.value().help);
  EXPECT_EQ(command_of(command.value()), "html");
}

TEST(ParseReportOptions, RejectsWhatItCannotUseWithAMessage) {
  struct Case {
    Args arguments;
    std::string message;
  };
  // Several cases fix which message a mistake gets. compare with one journal is told of two
  // journals or two ids, but once one --benchmark is given the message speaks of the ids first.
  // The values --format takes depend on the command: latex is good for summary and refused for
  // export.
  const Case cases[] = {
      {{}, "missing command. Use sorvik_report --help"},
      {{"sumary", "a"}, "unknown command 'sumary'. Use sorvik_report --help"},
      {{"summary"}, "no journal given. Use sorvik_report summary --help"},
      {{"summary", "a", "--by", "mean"},
       "unknown argument '--by'. Use sorvik_report summary --help"},
      {{"html", "a", "--format", "csv"},
       "unknown argument '--format'. Use sorvik_report html --help"},
      {{"summary", "a", "-x"}, "unknown argument '-x'. Use sorvik_report summary --help"},
      {{"summary", "a", "--benchmark"}, "--benchmark requires a value"},
      {{"summary", "a", "-o"}, "-o requires a value"},
      {{"summary", "-", "-"}, "standard input (-) can be read only once"},
      {{"compare", "a", "--by", "worst", "b"}, "--by takes best, mean or pi, not 'worst'"},
      {{"export", "a", "--format", "xml"},
       "--format takes csv, json, markdown or points, not 'xml'"},
      {{"compare", "a"},
       "compare takes two journals, BASE and NEW, or two --benchmark ids or labels. Use "
       "sorvik_report compare --help"},
      {{"compare", "a", "b", "c"},
       "compare takes two journals, BASE and NEW, or two --benchmark ids or labels. Use "
       "sorvik_report compare --help"},
      {{"compare", "a", "--benchmark", "x"},
       "compare takes two --benchmark ids or labels, BASE first, or none and two journals. Use "
       "sorvik_report compare --help"},
      {{"summary", "a", "--format", "csv"}, "--format takes text or latex, not 'csv'"},
      {{"compare", "a", "b", "--format", "markdown"},
       "--format takes text or latex, not 'markdown'"},
      {{"export", "a", "--format", "latex"},
       "--format takes csv, json, markdown or points, not 'latex'"},
      {{"compare", "a", "b", "--pool"},
       "unknown argument '--pool'. Use sorvik_report compare --help"},
      {{"benchmarks", "a", "--format", "latex"},
       "unknown argument '--format'. Use sorvik_report benchmarks --help"},
      {{"compare", "a", "--benchmark", "x", "--benchmark", "x"},
       "compare needs two different benchmarks, got x twice"},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& argument : c.arguments) {
      label += argument + " ";
    }
    SCOPED_TRACE(label);
    const Result<ReportOptions> parsed = parse_report_options(c.arguments);
    // error() is read below only for a refused command line. An accepted one ends the whole test
    // here, and the trace names its arguments.
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), c.message);
  }
}

TEST(HelpTexts, SayWhereJournalsComeFromAndWhatEveryCommandTakes) {
  struct Case {
    std::string text;
    std::vector<std::string> mentions;
  };
  // The words are searched for literally, case included, so rewording a help text may need a
  // change here.
  const Case cases[] = {
      {general_help(report_commands()),
       {"SORVIK_JOURNAL", "benchmarks", "summary", "compare", "export", "html", "--benchmark",
        "SORVIK_LABEL", "-o", "Exit status"}},
      {command_help(command_named("benchmarks")), {"SORVIK_JOURNAL", "label", "no end record"}},
      {command_help(command_named("summary")),
       {"SORVIK_JOURNAL", "CNV", "CTD", "NO_COLOR", "1e-6", "--pool", "--format text|latex",
        "booktabs", "failed runs", "PI"}},
      {command_help(command_named("compare")),
       {"SORVIK_JOURNAL", "--by best|mean|pi", "--fail-on-regression", "sign test", "NO_COLOR",
        "--format text|latex", "label"}},
      {command_help(command_named("export")),
       {"SORVIK_JOURNAL", "--format csv|json|markdown|points"}},
      {command_help(command_named("html")), {"SORVIK_JOURNAL", "-o report.html", "convergence"}},
  };
  for (const Case& c : cases) {
    for (const std::string& mention : c.mentions) {
      EXPECT_NE(c.text.find(mention), std::string::npos) << mention << " in\n" << c.text;
    }
    // Every line fits a terminal of 100 columns.
    std::size_t start = 0;
    while (start < c.text.size()) {
      const std::size_t end = c.text.find('\n', start);
      // The newline is not part of the length, so a line of exactly 100 passes; bytes are counted,
      // not characters.
      EXPECT_LE(end - start, 100u) << c.text.substr(start, end - start);
      start = end + 1;
    }
  }
}

TEST(HelpTexts, ListEveryCommandOfTheTableWithItsOwnOptions) {
  const std::string general = general_help(report_commands());
  for (const ReportCommand& command : report_commands()) {
    const std::string name(command.name);
    SCOPED_TRACE(name);
    // The line break, two spaces and the space after the name tie the match to the command's own
    // line in the list; a mention in running text does not count.
    EXPECT_NE(general.find("\n  " + name + " "), std::string::npos);
    const std::string help = command_help(command);
    EXPECT_TRUE(help.starts_with("Usage: sorvik_report " + name + " ")) << help;
    for (const CommandOption& option : command.options) {
      EXPECT_NE(help.find("\n  " + std::string(option.name) + " "), std::string::npos)
          << option.name;
    }
  }
}

}  // namespace
}  // namespace sorvik
