/*
 * Feeds small hand-written journals to the two readers and checks what they return and what they
 * warn about. read_journal hands parsed records with their line numbers to a callback, whose false
 * return marks the record as malformed; read_past_runs reduces a journal to reusable runs, looked
 * up by RunIdentity. Both skip bad lines with a warning and go on, while an unknown format or an
 * unreadable file ends the reading with an error. Records are built from kBenchmark and run_line,
 * whose values identity() has to match.
 */
#include "journal_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "scratch.h"

namespace sorvik {
namespace {

using test_support::ScratchDir;
using test_support::write_file;

// Carries format 1, the one the reader accepts, so it can precede other records without causing an
// error or a warning.
const char* const kBenchmark = R"({"type":"benchmark","format":1,"id":"B1"})";

// A successful run record; `changes` is spliced in to override fields.
std::string run_line(const std::string& changes = "") {
  // The closing brace is left off until the changes are in, which is why a change starts with a
  // comma. An overridden field then appears twice in the object, as in "seed":42 ... "seed":-1,
  // and the tests rely on the JSON parser keeping the last value.
  std::string line =
      R"({"type":"run","benchmark":"B1","index":0,"instance":"i/lc101.txt",)"
      R"("instance_sha256":"ii","name":"lc101","key":"lc101","group":"LC","seed":42,)"
      R"("time_limit":5,"initial_method":"legacy","solver_sha256":"ss","exit_code":0,)"
      R"("vehicles":10,"distance":828.94,"main_iters":7,"ges_runs":null,"ges_inner_iters":9,)"
      R"("runtime_s":1.25,"error":null,"status":"EQUAL","resumed":false,"resumed_from":null)";
  return line + changes + "}";
}

class JournalReaderTest : public ::testing::Test {
 protected:
  // Replaces the previous content, so a test can call it once per case with the same path.
  std::string write(const std::string& content) {
    write_file(dir_ / "j.jsonl", content);
    return dir_ / "j.jsonl";
  }
  // Line numbers in warnings count from 1 and include blank lines.
  std::string warning(int line) const {
    return "[warning] " + dir_.path() + "/j.jsonl:" + std::to_string(line) +
           ": malformed journal line skipped";
  }

  ScratchDir dir_;
};

TEST_F(JournalReaderTest, SkipsWhatIsNotARecordAndGoesOn) {
  const std::string path = write(std::string(kBenchmark) + "\n" +   // 1
                                 "not json\n" +                     // 2
                                 "\n" +                             // 3: blank, no warning
                                 "[1,2]\n" +                        // 4
                                 "{\"type\":7}\n" +                 // 5
                                 "{\"no_type\":1}\n" +              // 6
                                 "{\"type\":\"note\",\"x\":1}\n" +  // 7: handler says no
                                 "{\"type\":\"run\",\"invalid\":\"\xff\"}\n" +  // 8
                                 "{\"type\":\"end\",\"benchmark\":\"B1\"}\n" +  // 9
                                 "{\"type\":\"run\",\"benchm");                 // 10: torn
  std::vector<std::size_t> lines;
  std::vector<std::string> warnings;
  const Result<Done> read = read_journal(
      path,
      [&](const nlohmann::json& record, std::size_t line) {
        // The line is noted before the verdict, so a record the callback refuses still shows up in
        // lines.
        lines.push_back(line);
        return record.at("type") != "note";
      },
      warnings);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(lines, (std::vector<std::size_t>{1, 7, 9}));
  EXPECT_EQ(warnings, (std::vector<std::string>{warning(2), warning(4), warning(5), warning(6),
                                                warning(7), warning(8), warning(10)}));
}

TEST_F(JournalReaderTest, AnUnknownFormatStopsTheReading) {
  // named is the format as JSON text, which is how the error tells the string "1" from the number
  // 1 and shows an absent format as null.
  const struct {
    const char* record;
    const char* named;
  } cases[] = {
      {R"({"type":"benchmark","format":2})", "2"},
      {R"({"type":"benchmark","format":"1"})", "\"1\""},
      {R"({"type":"benchmark"})", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    const std::string path = write(std::string(kBenchmark) + "\n" + c.record + "\n" + run_line());
    std::vector<std::string> warnings;
    const Result<Done> read = read_journal(
        path, [](const nlohmann::json&, std::size_t) { return true; }, warnings);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), path + ":2: unknown journal format " + c.named);
  }
}

TEST_F(JournalReaderTest, AFileThatCannotBeReadIsAnError) {
  std::vector<std::string> warnings;
  const Result<Done> read = read_journal(
      dir_ / "missing", [](const nlohmann::json&, std::size_t) { return true; }, warnings);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "failed to read journal " + dir_.path() +
                              "/missing: No such file or directory (os error 2)");
}

// Repeats the values of run_line: seed 42, time limit 5, method "legacy", solver hash "ss" and
// instance hash "ii". If one side changes without the other, the lookups below find nothing.
RunIdentity identity(const std::string& key = "lc101") {
  return RunIdentity{key, 42, 5, "legacy", "ss", "ii"};
}

TEST_F(JournalReaderTest, PastRunsAreTheLatestSuccessOfEachIdentity) {
  const std::string path = write(
      std::string(kBenchmark) + "\n" + run_line() + "\n" +
      // Later, the same run again: it wins.
      run_line(R"(,"benchmark":"B2","distance":"nan","runtime_s":2.5)") + "\n" +
      // Later still, a failure: failures are never reused and replace nothing.
      run_line(R"(,"benchmark":"B3","error":"solver exited with code 1","exit_code":1)") + "\n" +
      // A reused run names the benchmark that ran it, not the one that reused it.
      run_line(R"(,"key":"lr101","benchmark":"B5","resumed":true,"resumed_from":"B4")") + "\n" +
      // Unhashed files prove nothing.
      run_line(R"(,"key":"lc102","solver_sha256":null)") + "\n" +
      run_line(R"(,"key":"lc103","instance_sha256":null)") + "\n");
  std::vector<std::string> warnings;
  const auto past = read_past_runs(path, warnings);
  ASSERT_TRUE(past.ok()) << past.error();
  EXPECT_EQ(warnings, std::vector<std::string>{});
  // Six run records leave two entries. The three for lc101 collapse into one, lr101 gives the
  // other, and lc102 and lc103 drop out for their null hashes. Those two are still well-formed,
  // hence no warnings.
  ASSERT_EQ(past.value().size(), 2u);
  const PastRun& lc101 = past.value().at(identity());
  EXPECT_EQ(lc101.ran_by, "B2");
  // The journal holds this distance as the string "nan". It needs isnan because NaN compares
  // unequal even to itself.
  EXPECT_TRUE(std::isnan(lc101.outcome.distance.value()));
  EXPECT_EQ(lc101.outcome.runtime_s, 2.5);
  EXPECT_EQ(lc101.outcome.vehicles, 10);
  EXPECT_EQ(lc101.outcome.exit_code, 0);
  EXPECT_EQ(lc101.outcome.main_iters, 7u);
  EXPECT_EQ(lc101.outcome.ges_runs, std::nullopt);
  EXPECT_EQ(lc101.outcome.ges_inner_iters, 9u);
  EXPECT_EQ(lc101.outcome.error, std::nullopt);
  EXPECT_EQ(past.value().at(identity("lr101")).ran_by, "B4");
}

// Every change spoils one field of a record that is otherwise reusable. 2147483648 is one more
// than a 32-bit int can hold, and -1 does not fit an unsigned seed. Such a record costs a warning
// and is left out, but the reading as a whole still succeeds.
TEST_F(JournalReaderTest, ARunRecordWithFieldsOfTheWrongTypeIsMalformed) {
  const char* const changes[] = {
      R"(,"vehicles":"10")",     R"(,"vehicles":2147483648)", R"(,"seed":-1)",
      R"(,"distance":"828.94")",
      R"(,"distance":null)",  // a success without its distance
      R"(,"runtime_s":null)",    R"(,"error":false)",         R"(,"solver_sha256":1)",
  };
  std::string content = std::string(kBenchmark) + "\n";
  for (const char* change : changes) {
    content += run_line(change) + "\n";
  }
  const std::string path = write(content);
  std::vector<std::string> warnings;
  const auto past = read_past_runs(path, warnings);
  ASSERT_TRUE(past.ok()) << past.error();
  EXPECT_EQ(past.value().size(), 0u);
  std::vector<std::string> expected;
  for (int line = 2; line < 2 + static_cast<int>(std::size(changes)); ++line) {
    expected.push_back(warning(line));
  }
  EXPECT_EQ(warnings, expected);
}

}  // namespace
}  // namespace sorvik
