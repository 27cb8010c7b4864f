/*
 * Checks the list of failed runs: which line of a run's standard error is quoted, and how the
 * failures are ordered and laid out. Records are turned into failures one by one by failed_run,
 * sort_failures orders the vector in place, and failure_paragraphs makes the paragraphs that are
 * rendered and compared with a literal.
 */
#include "report/failures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvik {
namespace {

TEST(LastStderrLine, IsTheLastLineWithTextTrimmed) {
  // A missing tail, an empty one and one of blank lines all give a dash. Tabs and escape
  // characters within the line become a space each, so the printable part of a colour code, such
  // as [31m, remains.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "-"},
      {"", "-"},
      {"\n\n  \n", "-"},
      {"one line", "one line"},
      {"first\nlast\n", "last"},
      {"first\n  indented  \n\n \t\n", "indented"},
      {"progress 10%\rprogress 99%\r\nerror: no such file\r\n", "error: no such file"},
      {"tab\there \x1b[31mred\x1b[0m\n", "tab here  [31mred [0m"},
      {"only\n", "only"},
  };
  for (const auto& [tail, line] : cases) {
    SCOPED_TRACE(tail.value_or("(null)"));
    EXPECT_EQ(last_stderr_line(tail), line);
  }
}

RunRecord failure(const std::string& benchmark, const std::string& name, std::uint64_t seed) {
  RunRecord run;
  run.benchmark = benchmark;
  run.name = name;
  run.key = name;
  run.seed = seed;
  run.error = "solver exited with code 3";
  // The first line names the instance and must not reach the table, which quotes just the last
  // one.
  run.stderr_tail = "reading " + name + "\nfatal: out of memory\n";
  return run;
}

TEST(FailureParagraphs, ListTheFailuresInTableOrderThenByBenchmarkAndSeed) {
  std::vector<FailedRun> failures;
  for (const auto& [benchmark, name, seed] :
       std::vector<std::tuple<std::string, std::string, std::uint64_t>>{{"new", "LR2_2_10", 3},
                                                                        {"new", "LR2_2_2", 9},
                                                                        {"base", "LR2_2_2", 7},
                                                                        {"new", "lr201", 2},
                                                                        {"base", "LR2_2_2", 5}}) {
    failures.push_back(failed_run(failure(benchmark, name, seed), benchmark));
  }
  // lr201 comes first for its smaller size, and LR2_2_2 precedes LR2_2_10 by number. The three
  // runs of LR2_2_2 then go by benchmark, base before new, and by seed, 5 before 7.
  sort_failures(failures);
  const std::vector<Paragraph> paragraphs = failure_paragraphs(failures);
  EXPECT_EQ(render_paragraphs(paragraphs, TableFormat::kText, false),
            "Failed runs: 5\n"
            "Instance | Benchmark | Seed | Error                     | Last line of standard "
            "error\n"
            "---------+-----------+------+---------------------------+----------------------"
            "------\n"
            "lr201    | new       | 2    | solver exited with code 3 | fatal: out of memory  "
            "     \n"
            "LR2_2_2  | base      | 5    | solver exited with code 3 | fatal: out of memory  "
            "     \n"
            "LR2_2_2  | base      | 7    | solver exited with code 3 | fatal: out of memory  "
            "     \n"
            "LR2_2_2  | new       | 9    | solver exited with code 3 | fatal: out of memory  "
            "     \n"
            "LR2_2_10 | new       | 3    | solver exited with code 3 | fatal: out of memory  "
            "     \n");
  // Without failures there is no paragraph at all, not even a count of zero.
  EXPECT_TRUE(failure_paragraphs({}).empty());
}

}  // namespace
}  // namespace sorvik
