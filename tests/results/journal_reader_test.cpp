/*
 * Journal text is read at two levels here: single lines through parse_journal_line, and whole
 * files through read_journal. The line tests look at which alternative of JournalLine comes back
 * and at the values in it. The file tests write a journal to a scratch folder and collect what the
 * visitor is told, in order, as short strings. Together they fix the rule that a malformed line
 * costs only itself and a warning, while an unknown format or a system error ends the reading with
 * an error.
 */
#include "results/journal_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "scratch.h"

namespace sorvik {
namespace {

using test_support::ScratchDir;

// A run record as the harness writes it, with `fields` spliced in before the last field.
std::string run_line(const std::string& fields = "") {
  // A spliced field may repeat one that stands earlier in the record. The tests below rely on the
  // later one winning: with "distance":7 spliced in, the run's distance is 7, not 828.94. Each
  // spliced field must bring its own trailing comma, or the line is no longer JSON.
  return R"({"type":"run","benchmark":"b1","index":3,"instance":"/p/instances/lc101.txt",)"
         R"("instance_sha256":"ab12","name":"lc101","key":"lc101","group":"LC","seed":17,)"
         R"("time_limit":60,"initial_method":"default","solver_sha256":null,"exit_code":0,)"
         R"("vehicles":10,"distance":828.9400000000002,"main_iters":5,"ges_runs":2,)"
         R"("ges_inner_iters":18446744073709551615,"runtime_s":1.25,"error":null,)"
         R"("bks_vehicles":10,"bks_distance":828.94,"status":"EQUAL","stderr_tail":null,)"
         R"("resumed":false,"resumed_from":null,)" +
         fields + R"("finished":"2026-12-17T05:00:00.123Z"})";
}

TEST(ParseJournalLine, ReadsEveryFieldOfARunRecord) {
  const JournalLine line = parse_journal_line(run_line());
  // This must hold before std::get, which throws when the variant holds another alternative.
  ASSERT_TRUE(std::holds_alternative<JournalRun>(line));
  const JournalRun& run = std::get<JournalRun>(line);
  EXPECT_EQ(run.benchmark, "b1");
  EXPECT_EQ(run.index, 3u);
  EXPECT_EQ(run.instance, "/p/instances/lc101.txt");
  EXPECT_EQ(run.instance_sha256, "ab12");
  EXPECT_EQ(run.name, "lc101");
  EXPECT_EQ(run.key, "lc101");
  EXPECT_EQ(run.group, "LC");
  EXPECT_EQ(run.seed, 17u);
  EXPECT_EQ(run.time_limit, 60u);
  EXPECT_EQ(run.initial_method, "default");
  // A JSON null reads as an empty optional, the same as for the other null fields of this record.
  EXPECT_EQ(run.solver_sha256, std::nullopt);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.vehicles, 10);
  // Bit for bit: the record's shortest form reads back to the very double that was written.
  EXPECT_EQ(run.distance, 828.9400000000002);
  // The two literals are different doubles, so a reader that rounded to two decimals would pass
  // the check above only by failing this one.
  EXPECT_NE(run.distance, 828.94);
  EXPECT_EQ(run.main_iters, 5u);
  EXPECT_EQ(run.ges_runs, 2u);
  // The largest 64-bit value shows that integers are not read by way of a double, which would
  // round this one up to 2^64 and out of range.
  EXPECT_EQ(run.ges_inner_iters, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(run.runtime_s, 1.25);
  EXPECT_EQ(run.error, std::nullopt);
  EXPECT_EQ(run.bks_vehicles, 10);
  EXPECT_EQ(run.bks_distance, 828.94);
  EXPECT_EQ(run.status, "EQUAL");
  EXPECT_EQ(run.stderr_tail, std::nullopt);
  EXPECT_FALSE(run.resumed);
  EXPECT_EQ(run.resumed_from, std::nullopt);
  EXPECT_EQ(run.finished, "2026-12-17T05:00:00.123Z");
}

TEST(ParseJournalLine, ReadsNonFiniteDistancesFromTheirStrings) {
  struct Case {
    const char* spelling;
    double expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // JSON numbers cannot spell an infinity, so those two come as strings. The plain 7 shows that a
  // distance written without a decimal point is still taken as a double.
  const Case cases[] = {{R"("inf")", inf}, {R"("-inf")", -inf}, {"1e-300", 1e-300}, {"7", 7.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spelling);
    const JournalLine line =
        parse_journal_line(run_line(std::string(R"("distance":)") + c.spelling + ","));
    ASSERT_TRUE(std::holds_alternative<JournalRun>(line));
    EXPECT_EQ(std::get<JournalRun>(line).distance, c.expected);
  }
  const JournalLine nan = parse_journal_line(run_line(R"("distance":"nan",)"));
  ASSERT_TRUE(std::holds_alternative<JournalRun>(nan));
  // NaN is not equal even to itself, so it cannot go into the table above and needs its own check.
  EXPECT_TRUE(std::isnan(*std::get<JournalRun>(nan).distance));
}

TEST(ParseJournalLine, TellsMalformedLinesBlankLinesAndUnknownFormatsApart) {
  struct Case {
    std::string label;
    std::string line;
    std::size_t kind;  // index into JournalLine
  };
  // These numbers follow the order of the alternatives in JournalLine and must be changed along
  // with it.
  constexpr std::size_t kRun = 1, kBenchmark = 0, kEnd = 2, kMalformed = 3, kBlank = 4,
                        kUnknown = 5;
  const std::string benchmark = R"({"type":"benchmark","format":1,"id":"b1","host":"h",)"
                                R"("argv":["x","--jobs","2"],"solver":{"path":"/s","size":3},)"
                                R"("resumed":4,"time_limit":60,"runs":12})";
  // The order of the cases matters: the checks after the loop pick the entries at 22 and 24,
  // counted from 0. New cases belong at the end, or those two numbers must move as well.
  const Case cases[] = {
      {"a run", run_line(), kRun},
      {"a benchmark, nested parts passed over", benchmark, kBenchmark},
      {"an end",
       R"({"type":"end","benchmark":"b1","exit_status":0,"interrupted":null,)"
       R"("counts":{"better":1,"equal":0}})",
       kEnd},
      {"fields in another order, unknown fields ignored",
       R"({"extra":[1,{"a":2}],"name":"lc101","runtime_s":2,"benchmark":"b","type":"run"})", kRun},
      {"a distance spelled NaN", run_line(R"("distance":"NaN",)"), kMalformed},
      {"vehicles as text", run_line(R"("vehicles":"10",)"), kMalformed},
      {"a negative seed", run_line(R"("seed":-1,)"), kMalformed},
      {"a fractional index", run_line(R"("index":1.5,)"), kMalformed},
      {"resumed as a number", run_line(R"("resumed":1,)"), kMalformed},
      {"no benchmark", R"({"type":"run","name":"lc101","runtime_s":1})", kMalformed},
      {"no runtime", R"({"type":"run","benchmark":"b","name":"lc101"})", kMalformed},
      {"cut off mid-record", run_line().substr(0, 120), kMalformed},
      {"two records on one line", run_line() + run_line(), kMalformed},
      {"not JSON", "Vehicles: 10", kMalformed},
      {"an array", "[1,2]", kMalformed},
      {"a number", "42", kMalformed},
      {"an unknown type", R"({"type":"note","benchmark":"b1"})", kMalformed},
      {"no type", R"({"benchmark":"b1"})", kMalformed},
      {"a benchmark without its format", R"({"type":"benchmark","id":"b1"})", kMalformed},
      {"invalid UTF-8 in a string",
       run_line(R"("error":"x)"
                "\xff"
                R"(",)"),
       kMalformed},
      {"empty", "", kBlank},
      {"spaces and a CR", " \t\r", kBlank},
      {"format 2", R"({"type":"benchmark","format":2,"id":"b1"})", kUnknown},
      {"format on any record", R"({"type":"run","format":3})", kUnknown},
      {"format as text", R"({"type":"benchmark","format":"1","id":"b1"})", kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(parse_journal_line(c.line).index(), c.kind);
  }
  // The unknown format is kept as its JSON text, so the number gives 2 while the string keeps its
  // quotes. The case between these two is a run with neither benchmark nor name, yet it counts as
  // an unknown format and not as malformed: the format decides before missing fields do.
  EXPECT_EQ(std::get<UnknownFormat>(parse_journal_line(cases[22].line)).format, "2");
  EXPECT_EQ(std::get<UnknownFormat>(parse_journal_line(cases[24].line)).format, "\"1\"");
  const JournalBenchmark record = std::get<JournalBenchmark>(parse_journal_line(benchmark));
  EXPECT_EQ(record.id, "b1");
  EXPECT_EQ(record.host, "h");
  EXPECT_EQ(record.runs, 12u);
  // Without a key field the name's key stands in.
  const JournalRun run = std::get<JournalRun>(
      parse_journal_line(R"({"type":"run","benchmark":"b","name":"LC1_2_1","runtime_s":1})"));
  EXPECT_EQ(run.key, "lc1_2_1");
}

// Keeps one string for each callback in the order they arrive, so that a single comparison checks
// both what was reported and when. The callbacks hold a pointer to this object, which must
// therefore stay in place and outlive the reading.
struct Collected {
  std::vector<std::string> events;
  JournalVisitor visitor() {
    JournalVisitor visitor;
    visitor.on_benchmark = [this](const JournalBenchmark& b) { events.push_back("B " + b.id); };
    visitor.on_run = [this](const JournalRun& r) {
      // Only the size of the tail is kept, which keeps failure messages short when the tail is
      // millions of characters long. A missing tail shows as 0.
      events.push_back("R " + r.name + " " +
                       std::to_string(r.stderr_tail ? r.stderr_tail->size() : 0));
    };
    visitor.on_end = [this](const JournalEnd& e) { events.push_back("E " + e.benchmark); };
    // Warnings are stored as they come, so the "[warning] " in the expected events is the reader's
    // own text.
    visitor.on_warning = [this](const std::string& w) { events.push_back(w); };
    return visitor;
  }
};

std::string write_file(const ScratchDir& scratch, const std::string& name,
                       const std::string& content) {
  const std::string path = scratch / name;
  // The stream is a temporary that closes at the end of this statement, so the content is on file
  // before the path is returned. Binary mode keeps line breaks and stray bytes as given.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

TEST(ReadJournal, StreamsRecordsAndWarnsOfBadLinesByFileAndLine) {
  ScratchDir scratch;
  // A stderr tail longer than one read, so that a line spans several chunks.
  const std::string long_tail(3 * 1024 * 1024 + 17, 'x');
  const std::string content = R"({"type":"benchmark","format":1,"id":"b1"})"
                              "\n" +
                              run_line() + "\n" + "garbage\n" + "\n" +
                              run_line(R"("stderr_tail":")" + long_tail + R"(",)") + "\n" +
                              R"({"type":"end","benchmark":"b1"})" + "\n" +
                              run_line().substr(0, 50);  // what a writer killed mid-line leaves
  const std::string path = write_file(scratch, "j.jsonl", content);
  Collected collected;
  const Result<Done> read = read_journal(path, collected.visitor());
  // Malformed lines alone do not make the reading fail.
  ASSERT_TRUE(read.ok()) << read.error();
  const std::vector<std::string> expected = {
      "B b1",
      "R lc101 0",
      "[warning] " + path + ":3: malformed journal line skipped",
      "R lc101 " + std::to_string(long_tail.size()),
      "E b1",
      "[warning] " + path + ":7: malformed journal line skipped",
  };
  EXPECT_EQ(collected.events, expected);
}

TEST(ReadJournal, TakesAWholeLastLineWithoutItsLineBreak) {
  ScratchDir scratch;
  const std::string path = write_file(scratch, "j.jsonl", run_line() + "\n" + run_line());
  Collected collected;
  // The last record is complete although no line break follows, so both runs arrive and no warning
  // does. Only a last line that does not parse is reported.
  ASSERT_TRUE(read_journal(path, collected.visitor()).ok());
  EXPECT_EQ(collected.events, (std::vector<std::string>{"R lc101 0", "R lc101 0"}));
}

TEST(ReadJournal, StopsAtARecordOfAnUnknownFormat) {
  ScratchDir scratch;
  const std::string path =
      write_file(scratch, "j.jsonl",
                 run_line() + "\n" + R"({"type":"benchmark","format":2,"id":"b2"})" + "\n" +
                     run_line() + "\n");
  Collected collected;
  const Result<Done> read = read_journal(path, collected.visitor());
  // Records before the unknown format have already been handed on and stay so; the run after it is
  // not delivered. The stop is told through the returned error, with file and line, and not as a
  // warning event.
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), path + ":2: unknown journal format 2");
  EXPECT_EQ(collected.events, (std::vector<std::string>{"R lc101 0"}));
}

TEST(ReadJournal, NamesTheSystemErrorOfAFileThatCannotBeRead) {
  ScratchDir scratch;
  Collected collected;
  const Result<Done> missing = read_journal(scratch / "none.jsonl", collected.visitor());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "failed to open journal " + (scratch / "none.jsonl") +
                                 ": No such file or directory (os error 2)");
  // On Linux a folder can be opened for reading and fails only at the first read, so this reaches
  // the read error where the missing file reached the open error.
  const Result<Done> directory = read_journal(scratch.path(), collected.visitor());
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.error(),
            "failed to read journal " + scratch.path() + ": Is a directory (os error 21)");
}

}  // namespace
}  // namespace sorvik
