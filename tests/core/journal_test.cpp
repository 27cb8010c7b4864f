/*
 * Checks the journal, a file of one JSON record per line, from the writing and the reading side.
 * The sample_ functions build records that journal_line turns into text, and parse_journal_line
 * turns text back into one alternative of the JournalLine variant. run_line supplies hand-written
 * text, so the reader is also tested without the writer. The last tests put such lines in scratch
 * files and let read_journal pass them to a JournalVisitor, whose calls Collected keeps as a flat
 * list of strings in the order they came.
 */
#include "core/journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/fd.h"
#include "scratch.h"

namespace sorvik {
namespace {

using test_support::ScratchDir;
using test_support::write_file;

// Nearly every field is set to a value of its own, so that a swapped or lost field shows in the
// text. solver_sha256, ges_runs and resumed_from stay unset to show how the writer treats an
// absent value. The values need not fit together: a failed run has a distance here.
RunRecord sample_run() {
  RunRecord record;
  record.benchmark = "B1";
  record.index = 3;
  record.instance = "instances/LC1_2_1.txt";
  record.instance_sha256 = "ab12";
  record.name = "LC1_2_1";
  record.key = "lc1_2_1";
  record.group = "LC1";
  // The largest unsigned 64-bit value. A detour through a double would round it to
  // 18446744073709551616, so it shows that seeds stay whole numbers.
  record.seed = 18446744073709551615ULL;
  record.time_limit = 300;
  record.initial_method = "legacy";
  record.exit_code = 3;
  record.vehicles = 20;
  record.distance = 2704.57;
  record.main_iters = 50;
  record.ges_inner_iters = 500;
  record.runtime_s = 2.5;
  record.error = "solver exited with code 3";
  record.bks_vehicles = 20;
  record.bks_distance = 2704.57;
  record.status = "FAILED";
  // The line break, the quotes and the tab must be escaped, or the record would spread over two
  // lines of a format that has one per line.
  record.stderr_tail = "line\n\"quoted\"\t";
  record.finished = "2026-12-17T05:42:23.007Z";
  record.cpu_user_s = 1.5;
  record.cpu_system_s = 0.25;
  record.max_rss_kib = 102400;
  record.over_time = true;
  record.cpu = 7;
  record.check = "route 2 arrives at task 40 at 1012.4, after its latest time 980";
  record.checked_distance = 2704.5712;
  record.routes = Routes{{5, 3, 7}, {-1}};
  // The NaN is written as the string "nan". It also makes the record unequal to itself, which is
  // why the round trip below compares lines and not records.
  record.trajectory = std::vector<TrajectoryPoint>{
      {0.25, 22, 3000.5}, {1.5, 20, std::numeric_limits<double>::quiet_NaN()}};
  return record;
}

// Filled by position, so the order of the values must follow the order of the members. The two CPU
// counts differ, 15 logical and 8 physical, so that an exchange of them shows.
MachineFacts sample_machine() {
  return MachineFacts{
      "AMD EPYC 7B13", 15, 8, 67108864000, "6.1.0-18-amd64", std::vector<double>{7.77, 4.84, 0.5}};
}

BenchmarkRecord sample_benchmark() {
  BenchmarkRecord record;
  record.id = "B1";
  record.started = "2026-12-17T05:42:23.007Z";
  record.host = "node1";
  record.harness = "v1-2-gabc";
  record.root = "/p";
  record.argv = {{"benchmark_sorvik", "--jobs", "2"}};
  // The missing hash covers a null inside a nested object.
  record.solver = SolverFile{"/p/solver", 1234, std::nullopt};
  record.bks_file = "/p/bks.txt";
  record.bks_records = 354;
  record.time_limit = 5;
  record.seed = 42;
  record.seed_mode = "offset";
  record.initial_method = "legacy";
  record.jobs = 2;
  record.runs = 9;
  record.resumed = 4;
  // Quotes are escaped in the written line, while the ñ stays as its UTF-8 bytes.
  record.label = "new \"moves\" ñ";
  record.pin_cpus = "0-3,8";
  record.machine = sample_machine();
  record.bks_sha256 = "cd34";
  record.verify = true;
  return record;
}

// The five counts are 1 to 5, so any two that change places alter the written line.
EndRecord sample_end() {
  return EndRecord{"B1", "2026-12-17T05:43:00.000Z", 130, "SIGINT", StatusCounts{1, 2, 3, 4, 5}};
}

// journal_line ends its text with a line break, and the parser is given lines as they are once
// split. The argument is taken by value, so the caller keeps the full line to compare with. It
// must not be empty, since pop_back on an empty string is undefined.
std::string without_line_break(std::string line) {
  line.pop_back();
  return line;
}

// The whole text is compared, so adding, renaming or moving a field breaks this test. An unset
// value is written as null and its field is not left out. The raw string pieces join into one
// line, and the break at its end is a separate ordinary literal because a raw one would keep the
// backslash.
TEST(JournalLine, EachRecordWithItsFieldsInTheirOrder) {
  EXPECT_EQ(
      journal_line(sample_run()),
      R"({"type":"run","benchmark":"B1","index":3,"instance":"instances/LC1_2_1.txt",)"
      R"("instance_sha256":"ab12","name":"LC1_2_1","key":"lc1_2_1","group":"LC1",)"
      R"("seed":18446744073709551615,"time_limit":300,"initial_method":"legacy",)"
      R"("solver_sha256":null,"exit_code":3,"vehicles":20,"distance":2704.57,"main_iters":50,)"
      R"("ges_runs":null,"ges_inner_iters":500,"runtime_s":2.5,)"
      R"("error":"solver exited with code 3","bks_vehicles":20,"bks_distance":2704.57,)"
      R"("status":"FAILED","stderr_tail":"line\n\"quoted\"\t","resumed":false,)"
      R"("resumed_from":null,"finished":"2026-12-17T05:42:23.007Z","cpu_user_s":1.5,)"
      R"("cpu_system_s":0.25,"max_rss_kib":102400,"over_time":true,"cpu":7,)"
      R"("check":"route 2 arrives at task 40 at 1012.4, after its latest time 980",)"
      R"("checked_distance":2704.5712,"routes":[[5,3,7],[-1]],)"
      R"("trajectory":[[0.25,22,3000.5],[1.5,20,"nan"]]})"
      "\n");
  EXPECT_EQ(journal_line(sample_benchmark()),
            R"({"type":"benchmark","format":1,"id":"B1","started":"2026-12-17T05:42:23.007Z",)"
            R"("host":"node1","harness":"v1-2-gabc","root":"/p",)"
            R"("argv":["benchmark_sorvik","--jobs","2"],)"
            R"("solver":{"path":"/p/solver","size":1234,"sha256":null},"bks_file":"/p/bks.txt",)"
            R"("bks_records":354,"time_limit":5,"seed":42,"seed_mode":"offset",)"
            R"("initial_method":"legacy","jobs":2,"runs":9,"resumed":4,)"
            R"("label":"new \"moves\" ñ","pin_cpus":"0-3,8",)"
            R"("machine":{"cpu_model":"AMD EPYC 7B13","logical_cpus":15,"physical_cores":8,)"
            R"("memory_bytes":67108864000,"kernel":"6.1.0-18-amd64",)"
            R"("load_average":[7.77,4.84,0.5]},"bks_sha256":"cd34","verify":true})"
            "\n");
  EndRecord end = sample_end();
  EXPECT_EQ(journal_line(end),
            R"({"type":"end","benchmark":"B1","finished":"2026-12-17T05:43:00.000Z",)"
            R"("exit_status":130,"interrupted":"SIGINT",)"
            R"("counts":{"better":1,"equal":2,"worse":3,"no_bks":4,"failed":5}})"
            "\n");
  // A benchmark that ran to its end has no signal to name, and the field is still there.
  end.interrupted = std::nullopt;
  EXPECT_NE(journal_line(end).find(R"("interrupted":null,)"), std::string::npos);
}

// The writer and the reader go through the same field lists: whatever is written reads back as
// the record it came from.
TEST(JournalLine, EveryRecordReadsBackAsWritten) {
  // A field that the reader lost would come back unset and be written as null, so the second line
  // would differ from the first. A field missing from both sides would go unnoticed here; the
  // fixed texts of the previous test cover that.
  const std::string run = journal_line(sample_run());
  const JournalLine run_back = parse_journal_line(without_line_break(run));
  ASSERT_TRUE(std::holds_alternative<RunRecord>(run_back));
  EXPECT_EQ(journal_line(std::get<RunRecord>(run_back)), run);

  const std::string benchmark = journal_line(sample_benchmark());
  const JournalLine benchmark_back = parse_journal_line(without_line_break(benchmark));
  ASSERT_TRUE(std::holds_alternative<BenchmarkRecord>(benchmark_back));
  EXPECT_EQ(journal_line(std::get<BenchmarkRecord>(benchmark_back)), benchmark);

  const std::string end = journal_line(sample_end());
  const JournalLine end_back = parse_journal_line(without_line_break(end));
  ASSERT_TRUE(std::holds_alternative<EndRecord>(end_back));
  EXPECT_EQ(journal_line(std::get<EndRecord>(end_back)), end);
}

// The text a distance is written as: the shortest that reads back to the same double, and
// strings for what JSON has no number for.
TEST(JournalLine, NumbersReadBackExactly) {
  // The rows are chosen for what a careless writer loses: 0.1 + 0.2 needs 17 significant digits,
  // 100.0 keeps its fraction so that it still looks like a double, and -0.0 keeps its sign. The
  // largest and the smallest positive double mark the ends of the range.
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
    RunRecord record = sample_run();
    record.distance = c.distance;
    const std::string line = journal_line(record);
    // The comma closes the match. Without it 828.94 would also be found in a longer number such as
    // 828.9400000000002.
    const std::string field = std::string("\"distance\":") + c.written + ",";
    EXPECT_NE(line.find(field), std::string::npos) << line;
    const JournalLine back = parse_journal_line(without_line_break(line));
    ASSERT_TRUE(std::holds_alternative<RunRecord>(back));
    const std::optional<double> read = std::get<RunRecord>(back).distance;
    // Has to be an ASSERT: the comparison below dereferences both values and would be undefined if
    // only one of them were set.
    ASSERT_EQ(read.has_value(), c.distance.has_value());
    if (c.distance) {
      // Comparing bytes tells -0.0 from 0.0, which == takes as equal. NaN needs the second
      // condition, as the text "nan" carries neither its sign nor its payload bits.
      EXPECT_EQ(std::memcmp(&*read, &*c.distance, sizeof(double)) == 0 ||
                    (std::isnan(*read) && std::isnan(*c.distance)),
                true)
          << "bit for bit";
    }
  }
}

// Paths and solver output are plain bytes, while JSON text must be UTF-8. What is not valid
// becomes U+FFFD, the bytes ef bf bd, so this step loses information and the original bytes cannot
// be read back.
TEST(JournalLine, InvalidUtf8IsReplacedNotFatal) {
  RunRecord record = sample_run();
  // Neither byte can occur in UTF-8, so each is replaced by itself and two marks appear.
  record.instance = "dir/\xff\xfe.txt";
  // The first two bytes of a three-byte character, as a tail cut in mid-character leaves them.
  // Together they become one mark, not two.
  record.stderr_tail = "cut \xe2\x82";
  const std::string line = journal_line(record);
  EXPECT_NE(line.find("\"instance\":\"dir/\xef\xbf\xbd\xef\xbf\xbd.txt\""), std::string::npos)
      << line;
  EXPECT_NE(line.find("\"stderr_tail\":\"cut \xef\xbf\xbd\""), std::string::npos) << line;
}

// A successful run record as the harness writes it, with `fields` spliced in before the last
// field; a field given twice takes its later value.
std::string run_line(const std::string& fields = "") {
  // The pieces are spliced in as they are, so `fields` must end with a comma unless it is empty.
  // To take a value away, a test gives the field again as null: run_line with "distance":null,
  // yields a success that has no distance.
  return R"({"type":"run","benchmark":"b1","index":3,"instance":"/p/instances/lc101.txt",)"
         R"("instance_sha256":"ab12","name":"lc101","key":"lc101","group":"LC","seed":17,)"
         R"("time_limit":60,"initial_method":"default","solver_sha256":null,"exit_code":0,)"
         R"("vehicles":10,"distance":828.9400000000002,"main_iters":5,"ges_runs":2,)"
         R"("ges_inner_iters":18446744073709551615,"runtime_s":1.25,"error":null,)"
         R"("bks_vehicles":10,"bks_distance":828.94,"status":"EQUAL","stderr_tail":null,)"
         R"("resumed":false,"resumed_from":null,)" +
         fields + R"("finished":"2026-12-17T05:00:00.123Z"})";
}

// Goes through the members one by one, since the kind of record alone would not show a value that
// landed in the wrong field.
TEST(ParseJournalLine, ReadsEveryFieldOfARunRecord) {
  const JournalLine line = parse_journal_line(run_line());
  ASSERT_TRUE(std::holds_alternative<RunRecord>(line));
  const RunRecord& run = std::get<RunRecord>(line);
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
  EXPECT_EQ(run.solver_sha256, std::nullopt);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.vehicles, 10);
  // Bit for bit: the record's shortest form reads back to the very double that was written.
  EXPECT_EQ(run.distance, 828.9400000000002);
  // The two numbers are different doubles, about 2e-13 apart, so a reader that rounded to fewer
  // digits would fail here.
  EXPECT_NE(run.distance, 828.94);
  EXPECT_EQ(run.main_iters, 5u);
  EXPECT_EQ(run.ges_runs, 2u);
  // Unsigned counts must be read as integers over the full 64 bits; this value has no exact
  // double.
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
  // Written before the run's measures existed: they are null, and the record is whole.
  EXPECT_EQ(run.cpu_user_s, std::nullopt);
  EXPECT_EQ(run.cpu_system_s, std::nullopt);
  EXPECT_EQ(run.max_rss_kib, std::nullopt);
  EXPECT_EQ(run.over_time, std::nullopt);
  EXPECT_EQ(run.cpu, std::nullopt);
  EXPECT_EQ(run.check, std::nullopt);
  EXPECT_EQ(run.checked_distance, std::nullopt);
  EXPECT_EQ(run.routes, std::nullopt);
  EXPECT_FALSE(run.trajectory.has_value());
}

// Both pieces end with the comma that run_line needs. The routes have different lengths, so a
// reader that assumed a rectangular table would be caught.
TEST(ParseJournalLine, ReadsTheCheckedSolutionAndTheTrajectory) {
  const JournalLine line = parse_journal_line(
      run_line(R"("check":"ok","checked_distance":828.9369,"routes":[[5,3,7],[2,1]],)"
               R"("trajectory":[[0.5,11,900.25],[9.5,10,828.9369]],)"));
  ASSERT_TRUE(std::holds_alternative<RunRecord>(line));
  const RunRecord& run = std::get<RunRecord>(line);
  EXPECT_EQ(run.check, "ok");
  EXPECT_EQ(run.checked_distance, 828.9369);
  // The outer parentheses are for the preprocessor, which does not see braces as grouping and
  // would split the macro's arguments at the commas.
  EXPECT_EQ(run.routes, (Routes{{5, 3, 7}, {2, 1}}));
  ASSERT_TRUE(run.trajectory.has_value());
  // Stops the test on a wrong size, before the elements are indexed.
  ASSERT_EQ(run.trajectory->size(), 2u);
  EXPECT_EQ((*run.trajectory)[0].t, 0.5);
  EXPECT_EQ((*run.trajectory)[0].vehicles, 11);
  EXPECT_EQ((*run.trajectory)[0].distance, 900.25);
  EXPECT_EQ((*run.trajectory)[1].distance, 828.9369);
}

// Sorts lines into six kinds. The three records are usable; a malformed line is broken JSON or a
// known type with a missing or ill-typed field. Blank lines and unknown types form a kind of their
// own, so they are not reported as damage. An unknown format is separate again, because it ends
// the reading of a file.
TEST(ParseJournalLine, TellsRecordsMalformedLinesAndUnknownFormatsApart) {
  struct Case {
    std::string label;
    std::string line;
    std::size_t kind;  // index into JournalLine
  };
  // The numbers are the positions of the alternatives in the variant, so they have to change along
  // with the order in JournalLine.
  constexpr std::size_t kBenchmark = 0, kRun = 1, kEnd = 2, kMalformed = 3, kOther = 4,
                        kUnknown = 5;
  // Kept in a variable because it is parsed once more after the loop, where its values are
  // checked.
  const std::string benchmark = R"({"type":"benchmark","format":1,"id":"b1","host":"h",)"
                                R"("argv":["x","--jobs","2"],"solver":{"path":"/s","size":3},)"
                                R"("resumed":4,"time_limit":60,"runs":12})";
  // A run needs its benchmark, key, seed, time limit and initial method, and either an error or
  // the numbers of a success; a missing runtime is accepted. Ranges are strict: vehicles of
  // 2147483648 is one past a signed 32-bit integer, and 18446744073709551615 is too large for a
  // task. A time of 1e400 overflows and is refused, while 1e-400 underflows and is taken. A format
  // other than the number 1 wins even on a run that is otherwise whole.
  const Case cases[] = {
      {"a run", run_line(), kRun},
      {"a benchmark with its nested fields", benchmark, kBenchmark},
      {"an end",
       R"({"type":"end","benchmark":"b1","exit_status":0,"interrupted":null,)"
       R"("counts":{"better":1,"equal":0,"worse":0,"no_bks":0,"failed":2}})",
       kEnd},
      {"only the required fields, in another order, unknown fields ignored",
       R"({"extra":[1,{"a":[2]}],"key":"lc101","seed":1,"initial_method":"m","time_limit":2,)"
       R"("benchmark":"b","error":"x","type":"run"})",
       kRun},
      {"a failed run without numbers", run_line(R"("error":"e","vehicles":null,)"), kRun},
      {"no runtime", run_line(R"("runtime_s":null,)"), kRun},
      {"a distance spelled NaN", run_line(R"("distance":"NaN",)"), kMalformed},
      {"routes and a trajectory",
       run_line(R"("routes":[[1,2],[]],"trajectory":[[0,3,"inf"],[1.5,2,7]],)"), kRun},
      {"routes that are not lists", run_line(R"("routes":[1,2],)"), kMalformed},
      {"a task that is not whole", run_line(R"("routes":[[1.5]],)"), kMalformed},
      {"a task beyond 64 bits", run_line(R"("routes":[[18446744073709551615]],)"), kMalformed},
      {"a point of two numbers", run_line(R"("trajectory":[[0,3]],)"), kMalformed},
      {"a point with fractional vehicles", run_line(R"("trajectory":[[0,3.5,7]],)"), kMalformed},
      {"a point with a time as text", run_line(R"("trajectory":[["0",3,7]],)"), kMalformed},
      // The clock gives only finite times, and a NaN one would make the primal integral NaN.
      {"a time spelled nan", run_line(R"("trajectory":[[0,3,7],["nan",3,7]],)"), kMalformed},
      {"a time spelled inf", run_line(R"("trajectory":[["inf",3,7]],)"), kMalformed},
      {"a time spelled -inf", run_line(R"("trajectory":[["-inf",3,7]],)"), kMalformed},
      {"a time beyond the doubles", run_line(R"("trajectory":[[1e400,3,7]],)"), kMalformed},
      // A solver may print Distance: nan, so the distance keeps the writer's strings.
      {"a distance spelled nan", run_line(R"("trajectory":[[0,3,"nan"]],)"), kRun},
      {"a check that is not text", run_line(R"("check":true,)"), kMalformed},
      {"arrays with blanks, an empty route and no points",
       run_line(R"("routes":[ [ 1 , 2 ] , [ ] ],"trajectory":[ ],)"), kRun},
      {"a time below the doubles", run_line(R"("trajectory":[[1e-400,3,7]],)"), kRun},
      {"a task in an exponent", run_line(R"("routes":[[1e2]],)"), kMalformed},
      {"a task as text", run_line(R"("routes":[["1"]],)"), kMalformed},
      {"routes as an object", run_line(R"("routes":{"a":[1]},)"), kMalformed},
      {"a point of four numbers", run_line(R"("trajectory":[[0,3,7,8]],)"), kMalformed},
      {"vehicles spelled nan", run_line(R"("trajectory":[[0,"nan",7]],)"), kMalformed},
      {"a distance of another text", run_line(R"("trajectory":[[0,3,"n\u0061n"]],)"), kMalformed},
      {"a point that is no array", run_line(R"("trajectory":[7],)"), kMalformed},
      {"vehicles as text", run_line(R"("vehicles":"10",)"), kMalformed},
      {"vehicles beyond 32 bits", run_line(R"("vehicles":2147483648,)"), kMalformed},
      {"an exit code beyond 32 bits", run_line(R"("exit_code":-2147483649,)"), kMalformed},
      {"a negative seed", run_line(R"("seed":-1,)"), kMalformed},
      {"a fractional index", run_line(R"("index":1.5,)"), kMalformed},
      {"resumed as a number", run_line(R"("resumed":1,)"), kMalformed},
      {"an error that is not text", run_line(R"("error":false,)"), kMalformed},
      {"a success without its distance", run_line(R"("distance":null,)"), kMalformed},
      {"no benchmark", run_line(R"("benchmark":null,)"), kMalformed},
      {"no key", run_line(R"("key":null,)"), kMalformed},
      {"no seed", run_line(R"("seed":null,)"), kMalformed},
      {"no time limit", run_line(R"("time_limit":null,)"), kMalformed},
      {"no initial method", run_line(R"("initial_method":null,)"), kMalformed},
      {"a benchmark without its id", R"({"type":"benchmark","format":1})", kMalformed},
      {"a label that is not text", R"({"type":"benchmark","format":1,"id":"b","label":1})",
       kMalformed},
      {"argv that is not a list of texts", R"({"type":"benchmark","format":1,"id":"b","argv":[1]})",
       kMalformed},
      {"an end without its benchmark", R"({"type":"end","exit_status":0})", kMalformed},
      {"a run's measures",
       run_line(R"("cpu_user_s":0.5,"cpu_system_s":0,"max_rss_kib":9,)"
                R"("over_time":false,"cpu":0,)"),
       kRun},
      {"CPU time as text", run_line(R"("cpu_user_s":"0.5",)"), kMalformed},
      {"a negative peak memory", run_line(R"("max_rss_kib":-1,)"), kMalformed},
      {"over_time as a number", run_line(R"("over_time":1,)"), kMalformed},
      {"a fractional CPU", run_line(R"("cpu":1.5,)"), kMalformed},
      {"a machine with some facts unknown",
       R"({"type":"benchmark","format":1,"id":"b","machine":{"kernel":"6.1","cpu_model":null}})",
       kBenchmark},
      {"a machine that is not an object",
       R"({"type":"benchmark","format":1,"id":"b","machine":"x86"})", kMalformed},
      {"a machine with a negative count",
       R"({"type":"benchmark","format":1,"id":"b","machine":{"logical_cpus":-2}})", kMalformed},
      {"a machine with a load that is not a number",
       R"({"type":"benchmark","format":1,"id":"b","machine":{"load_average":[1,"2"]}})",
       kMalformed},
      {"a pin setting that is not text",
       R"({"type":"benchmark","format":1,"id":"b","pin_cpus":[0,1]})", kMalformed},
      {"cut off mid-record", run_line().substr(0, 120), kMalformed},
      {"two records on one line", run_line() + run_line(), kMalformed},
      {"not JSON", "Vehicles: 10", kMalformed},
      {"an array", "[1,2]", kMalformed},
      {"a number", "42", kMalformed},
      {"no type", R"({"benchmark":"b1"})", kMalformed},
      {"invalid UTF-8 in a string",
       run_line(R"("error":"x)"
                "\xff"
                R"(",)"),
       kMalformed},
      {"an unknown type", R"({"type":"note","benchmark":"b1"})", kOther},
      {"empty", "", kOther},
      {"spaces and a CR", " \t\r", kOther},
      {"format 2", R"({"type":"benchmark","format":2,"id":"b1"})", kUnknown},
      {"a benchmark without its format", R"({"type":"benchmark","id":"b1"})", kUnknown},
      {"format on any record", run_line(R"("format":3,)"), kUnknown},
      {"format as text", R"({"type":"benchmark","format":"1","id":"b1"})", kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Compares only which alternative the line became, not what it holds.
    EXPECT_EQ(parse_journal_line(c.line).index(), c.kind);
  }
  // std::get throws if the line became anything else, which fails the test. The format is kept as
  // JSON text and not as a number, so the message can show what stood there: a missing format
  // reads null, and the string "1" keeps its quotes and cannot be taken for the number 1.
  const auto format_of = [](const std::string& line) {
    return std::get<UnknownFormat>(parse_journal_line(line)).format;
  };
  EXPECT_EQ(format_of(R"({"type":"benchmark","format":2,"id":"b1"})"), "2");
  EXPECT_EQ(format_of(R"({"type":"benchmark","id":"b1"})"), "null");
  EXPECT_EQ(format_of(R"({"type":"benchmark","format":"1","id":"b1"})"), "\"1\"");
  const BenchmarkRecord record = std::get<BenchmarkRecord>(parse_journal_line(benchmark));
  EXPECT_EQ(record.id, "b1");
  EXPECT_EQ(record.host, "h");
  EXPECT_EQ(record.argv, (std::vector<std::string>{"x", "--jobs", "2"}));
  // Guards the member accesses that follow.
  ASSERT_TRUE(record.solver);
  EXPECT_EQ(record.solver->path, "/s");
  EXPECT_EQ(record.solver->size, 3u);
  // The solver object above has no sha256 at all; an absent field and a null one both read as
  // unset.
  EXPECT_EQ(record.solver->sha256, std::nullopt);
  EXPECT_EQ(record.runs, 12u);
  EXPECT_EQ(record.started, std::nullopt);
  // A journal written before benchmarks had labels: none.
  EXPECT_EQ(record.label, std::nullopt);
  EXPECT_EQ(record.machine, std::nullopt);
  EXPECT_EQ(record.bks_sha256, std::nullopt);
  EXPECT_EQ(record.pin_cpus, std::nullopt);
  const BenchmarkRecord partial = std::get<BenchmarkRecord>(parse_journal_line(
      R"({"type":"benchmark","format":1,"id":"b","machine":{"kernel":"6.1","cpu_model":null}})"));
  // A default MachineFacts with one member set is the expected value, so the comparison also shows
  // that the null cpu_model and the absent facts stayed unset.
  MachineFacts kernel_only;
  kernel_only.kernel = "6.1";
  EXPECT_EQ(partial.machine, kernel_only);
  // Without a name the key stands in.
  const RunRecord run = std::get<RunRecord>(parse_journal_line(run_line(R"("name":null,)")));
  EXPECT_EQ(run.name, "lc101");
}

TEST(ParseJournalLine, ReadsNonFiniteDistancesFromTheirStrings) {
  const double inf = std::numeric_limits<double>::infinity();
  // The spelling goes into the line untouched, so the quotes of the strings are part of it. The
  // last row shows that a distance written without a fraction is still read as a double.
  const struct {
    const char* spelling;
    double expected;
  } cases[] = {{R"("inf")", inf}, {R"("-inf")", -inf}, {"1e-300", 1e-300}, {"7", 7.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spelling);
    const JournalLine line =
        parse_journal_line(run_line(std::string(R"("distance":)") + c.spelling + ","));
    ASSERT_TRUE(std::holds_alternative<RunRecord>(line));
    EXPECT_EQ(std::get<RunRecord>(line).distance, c.expected);
  }
  // Kept out of the table because NaN equals nothing, itself included, so EXPECT_EQ could not
  // pass.
  const JournalLine nan = parse_journal_line(run_line(R"("distance":"nan",)"));
  ASSERT_TRUE(std::holds_alternative<RunRecord>(nan));
  EXPECT_TRUE(std::isnan(*std::get<RunRecord>(nan).distance));
}

// Turns the visitor's calls into strings of one shared list, so a single comparison covers what
// was reported and in which order, warnings among the records.
struct Collected {
  std::vector<std::string> events;
  JournalVisitor visitor() {
    // The callbacks hold `this`, so the Collected object must outlive the visitor and every copy
    // of it, and must stay where it is.
    JournalVisitor visitor;
    visitor.on_benchmark = [this](const BenchmarkRecord& b) { events.push_back("B " + b.id); };
    // Records the length of the stderr tail and not its text, so that a failure with a tail of
    // several MiB stays readable. An unset tail counts as 0, the same as an empty one.
    visitor.on_run = [this](const RunRecord& r) {
      events.push_back("R " + r.name + " " +
                       std::to_string(r.stderr_tail ? r.stderr_tail->size() : 0));
    };
    visitor.on_end = [this](const EndRecord& e) { events.push_back("E " + e.benchmark); };
    visitor.on_warning = [this](const std::string& w) { events.push_back(w); };
    return visitor;
  }
};

TEST(ReadJournal, StreamsRecordsAndWarnsOfBadLinesByFileAndLine) {
  ScratchDir scratch;
  // A stderr tail longer than one read, so that a line spans several chunks.
  const std::string long_tail(3 * 1024 * 1024 + 17, 'x');
  const std::string path = scratch / "j.jsonl";
  write_file(path, R"({"type":"benchmark","format":1,"id":"b1"})"
                   "\n" +
                       run_line() + "\n" + "garbage\n" + "\n" +
                       run_line(R"("stderr_tail":")" + long_tail + R"(",)") + "\n" +
                       R"({"type":"end","benchmark":"b1"})" + "\n" +
                       run_line().substr(0, 50));  // what a writer killed mid-line leaves
  Collected collected;
  const Result<Done> read = read_journal(path, collected.visitor());
  // Malformed lines are warnings and not errors, so the read as a whole succeeds and the records
  // after them still arrive.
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

// What follows the last line break is parsed like any other line. Only its content decides: a
// complete record is handed on, a cut one gives the warning seen above.
TEST(ReadJournal, TakesAWholeLastLineWithoutItsLineBreak) {
  ScratchDir scratch;
  write_file(scratch / "j.jsonl", run_line() + "\n" + run_line());
  Collected collected;
  ASSERT_TRUE(read_journal(scratch / "j.jsonl", collected.visitor()).ok());
  EXPECT_EQ(collected.events, (std::vector<std::string>{"R lc101 0", "R lc101 0"}));
}

// A report piped into a pager stops in its visitor until the pager reads on; a benchmark
// appending to the same journal meanwhile must get its exclusive lock at once.
TEST(ReadJournal, HoldsNoLockWhileTheRecordsAreHandedOn) {
  ScratchDir scratch;
  const std::string path = scratch / "j.jsonl";
  write_file(path, run_line() + "\n" + run_line() + "\n");
  // A second open of the file is enough to stand for another process: flock ties a lock to the
  // open file description, so this one conflicts with any lock the reader holds through its own.
  const UniqueFd appender(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  ASSERT_TRUE(appender.valid());
  std::vector<std::string> tries;
  JournalVisitor visitor;
  visitor.on_run = [&](const RunRecord&) {
    // LOCK_NB makes a refused lock return at once. Without it a reader that held the lock would
    // wait for its visitor and the visitor for the lock, and the test would hang.
    if (::flock(appender.get(), LOCK_EX | LOCK_NB) != 0) {
      // Kept as text, so that the failed comparison below shows why the lock was refused.
      tries.push_back(std::strerror(errno));
      return;
    }
    // Unlocks again at once. If the lock were kept, the second callback would ask for one this
    // descriptor already has, which succeeds whatever the reader does.
    tries.push_back("locked");
    ::flock(appender.get(), LOCK_UN);
  };
  ASSERT_TRUE(read_journal(path, visitor).ok());
  // One entry per record: the file must be unlocked at each of the two callbacks, not only at the
  // first.
  EXPECT_EQ(tries, (std::vector<std::string>{"locked", "locked"}));
}

// Without the lock held, a line appended while the records are handed on is left for the next
// read, whole: the read ends where the file ended when it began.
TEST(ReadJournal, LeavesOutWhatWasAppendedDuringTheRead) {
  ScratchDir scratch;
  const std::string path = scratch / "j.jsonl";
  // The names differ so that the events show which record each one stands for.
  write_file(path, run_line(R"("name":"first",)") + "\n" + run_line(R"("name":"second",)") + "\n");
  // O_APPEND puts the write at the end of the file, behind both lines.
  const UniqueFd appender(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  ASSERT_TRUE(appender.valid());
  // A whole line, then the start of one a writer is still writing.
  const std::string appended = run_line(R"("name":"appended",)") + "\n" + run_line().substr(0, 50);
  Collected collected;
  JournalVisitor visitor = collected.visitor();
  // The capture copies the collecting callback before the assignment replaces it. Calling
  // visitor.on_run from inside would reach this lambda again and never end.
  visitor.on_run = [&, on_run = visitor.on_run](const RunRecord& run) {
    // True only for the first record, as its event is added below, after the write. So the text is
    // appended once, with the second record still to be handed on.
    if (collected.events.empty()) {
      ASSERT_EQ(::write(appender.get(), appended.data(), appended.size()),
                static_cast<ssize_t>(appended.size()));
    }
    on_run(run);
  };
  ASSERT_TRUE(read_journal(path, visitor).ok());
  // Had the read gone past the old end, there would be a third run here and a warning for the cut
  // line.
  EXPECT_EQ(collected.events, (std::vector<std::string>{"R first 0", "R second 0"}));
  Collected later;
  ASSERT_TRUE(read_journal(path, later.visitor()).ok());
  EXPECT_EQ(later.events,
            (std::vector<std::string>{"R first 0", "R second 0", "R appended 0",
                                      "[warning] " + path + ":4: malformed journal line skipped"}));
}

// Unlike a malformed line, which is skipped, an unknown format makes the read fail, and the error
// names the file, the line and the format found.
TEST(ReadJournal, StopsAtARecordOfAnUnknownFormat) {
  ScratchDir scratch;
  const std::string path = scratch / "j.jsonl";
  // A good run stands on either side of the unknown record; only the second can show that reading
  // really stopped.
  write_file(path, run_line() + "\n" + R"({"type":"benchmark","format":2,"id":"b2"})" + "\n" +
                       run_line() + "\n");
  Collected collected;
  const Result<Done> read = read_journal(path, collected.visitor());
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), path + ":2: unknown journal format 2");
  // Records before the failure have already been handed on and are not taken back, so a caller has
  // to expect events even from a read that fails.
  EXPECT_EQ(collected.events, (std::vector<std::string>{"R lc101 0"}));
}

// The message gives the path, the system's text and the error number. Both numbers are those of
// Linux: 2 is ENOENT and 21 is EISDIR.
TEST(ReadJournal, NamesTheSystemErrorOfAFileThatCannotBeRead) {
  ScratchDir scratch;
  Collected collected;
  const Result<Done> missing = read_journal(scratch / "none.jsonl", collected.visitor());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "failed to read journal " + (scratch / "none.jsonl") +
                                 ": No such file or directory (os error 2)");
  // Linux lets a directory be opened for reading and refuses the read itself, whereas the missing
  // file above already fails to open.
  const Result<Done> directory = read_journal(scratch.path(), collected.visitor());
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.error(),
            "failed to read journal " + scratch.path() + ": Is a directory (os error 21)");
}

}  // namespace
}  // namespace sorvik
