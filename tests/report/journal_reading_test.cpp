/*
 * Writes small journals to a scratch directory, feeds them to read_runs and holds it to its
 * outcome, its error texts, the records it hands to a visitor and the warnings it streams out. A
 * reading bundles journal paths, the benchmark ids wanted from them and a visitor. The cases pin
 * down an order: the journals of all readings are read first, then the readings are checked in
 * turn, and the first failure is the one reported.
 */
#include "report/journal_reading.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "scratch.h"

namespace sorvik {
namespace {

using test_support::ScratchDir;
using test_support::write_file;

// The id goes into the JSON unescaped, so it must hold no quote or backslash. The newline at the
// end lets lines be joined with + into a journal.
std::string run_line(const std::string& benchmark) {
  return R"({"type":"run","benchmark":")" + benchmark +
         R"(","key":"lc101","seed":1,"time_limit":1,"initial_method":"default","vehicles":10,)"
         R"("distance":828.94,"error":null})"
         "\n";
}

std::string benchmark_line(const std::string& id) {
  return R"({"type":"benchmark","format":1,"id":")" + id + "\"}\n";
}

TEST(ReadRuns, HoldsTheJournalsToTheIdsAskedForOnlyOnceAllAreRead) {
  ScratchDir scratch;
  const std::string runs = scratch / "runs.jsonl";
  // b2 has a benchmark record but no run. Asking for b2 alone therefore fails with "no runs", not
  // "not found", while b2 together with b1 succeeds.
  write_file(runs, benchmark_line("b1") + run_line("b1") + benchmark_line("b2"));
  const std::string empty = scratch / "empty.jsonl";
  write_file(empty, "");
  const std::string missing = scratch / "missing.jsonl";
  struct Case {
    const char* label;
    std::vector<std::vector<std::string>> journals;  // one list per reading
    std::vector<std::string> wanted;                 // for the first reading
    std::string error;                               // empty: read_runs succeeds
  };
  const Case cases[] = {
      {"every benchmark", {{runs}}, {}, ""},
      {"a benchmark with runs", {{runs}}, {"b1"}, ""},
      {"one with runs, one without", {{runs}}, {"b2", "b1"}, ""},
      {"an id not in the journals", {{runs}}, {"b1", "b9"}, "benchmark b9 not found in " + runs},
      {"the first id missing is named",
       {{runs, empty}},
       {"zz", "aa"},
       "benchmark zz not found in " + runs + ", " + empty},
      {"a benchmark without runs", {{runs}}, {"b2"}, "no runs in " + runs},
      {"journals without runs", {{empty}}, {}, "no runs in " + empty},
      {"a second reading is read before the first is checked",
       {{empty}, {missing}},
       {},
       "failed to read journal " + missing + ": No such file or directory (os error 2)"},
      {"the readings are checked in turn", {{empty}, {runs}}, {}, "no runs in " + empty},
      {"and each on its own", {{runs}, {empty}}, {}, "no runs in " + empty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<JournalReading> readings;
    for (const std::vector<std::string>& journals : c.journals) {
      // The list is still empty while its first element is built, so only the first reading gets
      // the wanted ids; later ones ask for every benchmark.
      readings.push_back({journals, readings.empty() ? c.wanted : std::vector<std::string>{}, {}});
    }
    std::ostringstream errors;
    const Result<Done> read = read_runs(readings, errors);
    EXPECT_EQ(read.ok() ? "" : read.error(), c.error);
    EXPECT_EQ(errors.str(), "");
  }
}

TEST(ReadRuns, HandsEveryRecordToTheVisitorAndWarningsToTheErrors) {
  ScratchDir scratch;
  const std::string path = scratch / "j.jsonl";
  // The bad line is the third, hence :3 in the warning, and reading goes on past it. The run of b2
  // reaches the visitor although only b1 is wanted: the wanted ids do not filter what it sees.
  write_file(path, benchmark_line("b1") + run_line("b1") + "not json\n" + run_line("b2"));
  std::vector<std::string> seen;
  JournalVisitor visitor;
  visitor.on_benchmark = [&seen](const BenchmarkRecord& record) {
    seen.push_back("benchmark " + record.id);
  };
  visitor.on_run = [&seen](const RunRecord& run) { seen.push_back("run " + run.benchmark); };
  std::ostringstream errors;
  const Result<Done> read = read_runs({{{path}, {"b1"}, visitor}}, errors);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(seen, (std::vector<std::string>{"benchmark b1", "run b1", "run b2"}));
  EXPECT_EQ(errors.str(), "[warning] " + path + ":3: malformed journal line skipped\n");
}

TEST(JournalNames, CallStandardInputByItsLabel) {
  EXPECT_EQ(journal_names({"a.jsonl", "-", "b.jsonl"}), "a.jsonl, <stdin>, b.jsonl");
  EXPECT_EQ(no_runs({"-"}).message, "no runs in <stdin>");
}

}  // namespace
}  // namespace sorvik
