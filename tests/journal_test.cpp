/*
 * Pins down the exact text of the three kinds of journal line: benchmark, run and end. Entries are
 * filled in by hand, turned into a line by journal_line and compared as strings, so field order,
 * number format, escapes and the final newline are all part of the contract. Run tests start from
 * sample_run and change only the field they are about.
 */
#include "journal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace sorvik {
namespace {

// Values are picked to strain the writer. The seed is the largest 64-bit unsigned number, which
// would lose digits if it passed through a double; solver_sha256 and ges_runs have no value and
// must come out as null; stderr_tail holds a newline, quotes and a tab that need escaping.
RunEntry sample_run() {
  RunEntry entry;
  entry.benchmark = "B1";
  entry.index = 3;
  entry.instance = "instances/LC1_2_1.txt";
  entry.instance_sha256 = "ab12";
  entry.seed = 18446744073709551615ULL;
  entry.time_limit = 300;
  entry.initial_method = "legacy";
  entry.solver_sha256 = std::nullopt;
  entry.run.name = "LC1_2_1";
  entry.run.vehicles = 20;
  entry.run.distance = 2704.57;
  entry.run.main_iters = 50;
  entry.run.ges_inner_iters = 500;
  entry.run.runtime_s = 2.5;
  entry.run.error = "solver exited with code 3";
  entry.run.exit_code = 3;
  entry.run.stderr_tail = "line\n\"quoted\"\t";
  entry.bks = BksRecord{20, 2704.57};
  entry.status = Status::kFailed;
  entry.finished = "2026-12-17T05:42:23.007Z";
  return entry;
}

// "key" and "group" are not set in the entry: the writer derives them from the name, so LC1_2_1
// gives lc1_2_1 and LC1.
TEST(JournalLine, RunRecordFieldsInTheirOrder) {
  EXPECT_EQ(
      journal_line(sample_run()),
      R"({"type":"run","benchmark":"B1","index":3,"instance":"instances/LC1_2_1.txt",)"
      R"("instance_sha256":"ab12","name":"LC1_2_1","key":"lc1_2_1","group":"LC1",)"
      R"("seed":18446744073709551615,"time_limit":300,"initial_method":"legacy",)"
      R"("solver_sha256":null,"exit_code":3,"vehicles":20,"distance":2704.57,"main_iters":50,)"
      R"("ges_runs":null,"ges_inner_iters":500,"runtime_s":2.5,)"
      R"("error":"solver exited with code 3","bks_vehicles":20,"bks_distance":2704.57,)"
      R"("status":"FAILED","stderr_tail":"line\n\"quoted\"\t","resumed":false,)"
      R"("resumed_from":null,"finished":"2026-12-17T05:42:23.007Z"})"
      "\n");
}

TEST(JournalLine, AReusedRunNamesWhereItCameFrom) {
  RunEntry entry = sample_run();
  // Setting the origin is enough; "resumed" turns true because resumed_from has a value.
  entry.resumed_from = "B0";
  const std::string line = journal_line(entry);
  EXPECT_NE(line.find(R"("resumed":true,"resumed_from":"B0",)"), std::string::npos) << line;
}

// The text a distance is written as: the shortest that reads back to the same double, and
// strings for what JSON has no number for.
TEST(JournalLine, NumbersReadBackExactly) {
  // 0.1 + 0.2 needs 17 digits to read back unchanged, 100.0 keeps its ".0", and -0.0 keeps its
  // sign.
  const struct {
    std::optional<double> distance;
    const char* written;
  } cases[] = {
      {828.94, "828.94"},
      {0.1 + 0.2, "0.30000000000000004"},
      {100.0, "100.0"},
      {-0.0, "-0.0"},
      {1e-300, "1e-300"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "\"nan\""},
      {std::numeric_limits<double>::infinity(), "\"inf\""},
      {-std::numeric_limits<double>::infinity(), "\"-inf\""},
      {std::nullopt, "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    RunEntry entry = sample_run();
    entry.run.distance = c.distance;
    const std::string line = journal_line(entry);
    // The comma closes the match; without it, 828.94 would also be found at the start of a longer
    // number such as 828.941.
    const std::string field = std::string("\"distance\":") + c.written + ",";
    EXPECT_NE(line.find(field), std::string::npos) << line;
    if (c.distance && std::isfinite(*c.distance)) {
      const double back = std::strtod(c.written, nullptr);
      // Compares bytes because == treats -0.0 and 0.0 as equal and would miss a lost sign.
      EXPECT_EQ(std::memcmp(&back, &*c.distance, sizeof back), 0) << "bit for bit";
    }
  }
}

// The bytes ef bf bd are U+FFFD, the replacement character. 0xff and 0xfe can never occur in UTF-8
// and are replaced one by one, whereas e2 82 is the start of a three-byte character cut short and
// becomes a single replacement.
TEST(JournalLine, InvalidUtf8IsReplacedNotFatal) {
  RunEntry entry = sample_run();
  entry.instance = "dir/\xff\xfe.txt";
  entry.run.stderr_tail = "cut \xe2\x82";
  const std::string line = journal_line(entry);
  EXPECT_NE(line.find("\"instance\":\"dir/\xef\xbf\xbd\xef\xbf\xbd.txt\""), std::string::npos)
      << line;
  EXPECT_NE(line.find("\"stderr_tail\":\"cut \xef\xbf\xbd\""), std::string::npos) << line;
}

TEST(JournalLine, BenchmarkAndEndRecords) {
  BenchmarkEntry benchmark;
  benchmark.id = "B1";
  benchmark.started = "2026-12-17T05:42:23.007Z";
  benchmark.host = "node1";
  benchmark.harness = "v1-2-gabc";
  benchmark.root = "/p";
  benchmark.argv = {"benchmark_sorvik", "--jobs", "2"};
  benchmark.solver = SolverFile{"/p/solver", 1234, std::nullopt};
  benchmark.bks_file = "/p/bks.txt";
  benchmark.bks_records = 354;
  benchmark.time_limit = 5;
  benchmark.seed = 42;
  benchmark.seed_mode = "offset";
  benchmark.initial_method = "legacy";
  benchmark.jobs = 2;
  benchmark.runs = 9;
  benchmark.resumed = 4;
  // The solver hash has no value and is written as null inside the nested object. The line also
  // fixes "format":1, the number a reader checks before going on.
  EXPECT_EQ(journal_line(benchmark),
            R"({"type":"benchmark","format":1,"id":"B1","started":"2026-12-17T05:42:23.007Z",)"
            R"("host":"node1","harness":"v1-2-gabc","root":"/p",)"
            R"("argv":["benchmark_sorvik","--jobs","2"],)"
            R"("solver":{"path":"/p/solver","size":1234,"sha256":null},"bks_file":"/p/bks.txt",)"
            R"("bks_records":354,"time_limit":5,"seed":42,"seed_mode":"offset",)"
            R"("initial_method":"legacy","jobs":2,"runs":9,"resumed":4})"
            "\n");

  // Filled by position, with five different counts so that two swapped ones would show in the
  // text.
  EndEntry end{"B1", "2026-12-17T05:43:00.000Z", 130, "SIGINT", {1, 2, 3, 4, 5}};
  EXPECT_EQ(journal_line(end),
            R"({"type":"end","benchmark":"B1","finished":"2026-12-17T05:43:00.000Z",)"
            R"("exit_status":130,"interrupted":"SIGINT",)"
            R"("counts":{"better":1,"equal":2,"worse":3,"no_bks":4,"failed":5}})"
            "\n");
  end.interrupted = std::nullopt;
  EXPECT_NE(journal_line(end).find(R"("interrupted":null,)"), std::string::npos);
}

}  // namespace
}  // namespace sorvik
