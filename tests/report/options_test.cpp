#include "report/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvik {
namespace {

using Args = std::vector<std::string>;

TEST(ParseReportOptions, TakesOptionsBeforeAndAfterTheJournals) {
  const Result<ReportOptions> parsed =
      parse_report_options({"compare", "--by", "mean", "a.jsonl", "--benchmark", "b1", "-",
                            "--fail-on-regression", "--benchmark", "-b2", "-o", "out.txt"});
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const ReportOptions& options = parsed.value();
  EXPECT_EQ(options.command, ReportCommand::kCompare);
  EXPECT_EQ(options.journals, (Args{"a.jsonl", "-"}));
  EXPECT_EQ(options.benchmarks, (Args{"b1", "-b2"}));
  EXPECT_EQ(options.output, "out.txt");
  EXPECT_EQ(options.by, CompareBy::kMean);
  EXPECT_TRUE(options.fail_on_regression);
  EXPECT_FALSE(options.help);

  const Result<ReportOptions> after_dashes =
      parse_report_options({"export", "--format", "markdown", "--", "--odd-name.jsonl", "-o"});
  ASSERT_TRUE(after_dashes.ok()) << after_dashes.error();
  EXPECT_EQ(after_dashes.value().journals, (Args{"--odd-name.jsonl", "-o"}));
  EXPECT_EQ(after_dashes.value().format, ExportFormat::kMarkdown);
}

TEST(ParseReportOptions, GivesHelpForTheProgramAndForEachCommand) {
  const Result<ReportOptions> general = parse_report_options({"--help"});
  ASSERT_TRUE(general.ok());
  EXPECT_TRUE(general.value().help);
  EXPECT_FALSE(general.value().command);
  const Result<ReportOptions> command = parse_report_options({"html", "x.jsonl", "-h", "--bad"});
  ASSERT_TRUE(command.ok());
  EXPECT_TRUE(command.value().help);
  EXPECT_EQ(command.value().command, ReportCommand::kHtml);
}

TEST(ParseReportOptions, RejectsWhatItCannotUseWithAMessage) {
  struct Case {
    Args arguments;
    std::string message;
  };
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
      {{"compare", "a", "--by", "worst", "b"}, "--by takes best or mean, not 'worst'"},
      {{"export", "a", "--format", "xml"}, "--format takes csv, json or markdown, not 'xml'"},
      {{"compare", "a"},
       "compare takes two journals, BASE and NEW, or two --benchmark ids. Use sorvik_report "
       "compare --help"},
      {{"compare", "a", "b", "c"},
       "compare takes two journals, BASE and NEW, or two --benchmark ids. Use sorvik_report "
       "compare --help"},
      {{"compare", "a", "--benchmark", "x"},
       "compare takes two --benchmark ids, BASE first, or none and two journals. Use "
       "sorvik_report compare --help"},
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
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), c.message);
  }
}

TEST(HelpTexts, SayWhereJournalsComeFromAndWhatEveryCommandTakes) {
  struct Case {
    std::string text;
    std::vector<std::string> mentions;
  };
  const Case cases[] = {
      {general_help(),
       {"SORVIK_JOURNAL", "summary", "compare", "export", "html", "--benchmark", "-o",
        "Exit status"}},
      {command_help(ReportCommand::kSummary), {"SORVIK_JOURNAL", "CNV", "CTD", "NO_COLOR", "1e-6"}},
      {command_help(ReportCommand::kCompare),
       {"SORVIK_JOURNAL", "--by best|mean", "--fail-on-regression", "sign test", "NO_COLOR"}},
      {command_help(ReportCommand::kExport), {"SORVIK_JOURNAL", "--format csv|json|markdown"}},
      {command_help(ReportCommand::kHtml), {"SORVIK_JOURNAL", "-o report.html"}},
  };
  for (const Case& c : cases) {
    for (const std::string& mention : c.mentions) {
      EXPECT_NE(c.text.find(mention), std::string::npos) << mention << " in\n" << c.text;
    }
    // Every line fits a terminal of 100 columns.
    std::size_t start = 0;
    while (start < c.text.size()) {
      const std::size_t end = c.text.find('\n', start);
      EXPECT_LE(end - start, 100u) << c.text.substr(start, end - start);
      start = end + 1;
    }
  }
}

}  // namespace
}  // namespace sorvik
