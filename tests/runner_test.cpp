/*
 * Checks the path from a solver's raw output to the results of a whole batch: reading numbers from
 * its text, running it once as a child process, and running many jobs on a pool of worker threads.
 * The parsing tests compare whole-text parsing and chunked reading with a plain reference parser,
 * over fixed cases and random input. The process tests start small shell scripts in a scratch
 * directory, while most pool tests replace the job through hooks and need no child process. Pool
 * jobs may finish in any order, so expectations go by name or by arrival.
 */
#include "runner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/text.h"
#include "scratch.h"

namespace sorvik {
namespace {

using test_support::read_file;
using test_support::ScopedEnv;
using test_support::ScratchDir;
using test_support::write_file;
using test_support::write_script;

using namespace std::string_literals;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Two NaNs count as the same here, though == says otherwise, so a parsed "nan" can be expected.
// Zero and minus zero compare equal, so the sign of a zero is not checked.
bool same_distance(const std::optional<double>& a, const std::optional<double>& b) {
  if (a.has_value() != b.has_value()) {
    return false;
  }
  return !a || (std::isnan(*a) ? std::isnan(*b) : *a == *b);
}

bool same_output(const SolverOutput& a, const SolverOutput& b) {
  return a.vehicles == b.vehicles && same_distance(a.distance, b.distance) &&
         a.main_iters == b.main_iters && a.ges_runs == b.ges_runs &&
         a.ges_inner_iters == b.ges_inner_iters;
}

// An absent value shows as "-". Seventeen significant digits are enough to tell two different
// doubles apart, so a failure caused by the last bit is still visible in the message.
template <typename T>
std::string show(const std::optional<T>& value) {
  if (!value) {
    return "-";
  }
  std::ostringstream text;
  text.precision(17);
  text << *value;
  return text.str();
}

std::string show(const SolverOutput& output) {
  return "veh=" + show(output.vehicles) + " dist=" + show(output.distance) +
         " main=" + show(output.main_iters) + " runs=" + show(output.ges_runs) +
         " inner=" + show(output.ges_inner_iters);
}

// A macro, so that a failure is reported at the line of the caller. Both arguments are evaluated
// for the comparison and, if it fails, once more for the message.
#define EXPECT_SAME_OUTPUT(actual, expected) \
  EXPECT_TRUE(same_output(actual, expected)) << show(actual) << "\n vs " << show(expected)

// ---------------------------------------------------------------------------------------------
// Output parsing
// ---------------------------------------------------------------------------------------------

SolverOutput output(std::optional<std::int32_t> vehicles = {}, std::optional<double> distance = {},
                    std::optional<std::uint64_t> main_iters = {},
                    std::optional<std::uint64_t> ges_runs = {},
                    std::optional<std::uint64_t> ges_inner_iters = {}) {
  // The braces fill SolverOutput in its declared order: output(7) sets the vehicles alone,
  // output({}, 2.5) the distance alone, and output() expects nothing to be found.
  return SolverOutput{vehicles, distance, main_iters, ges_runs, ges_inner_iters};
}

struct ParseCase {
  std::string text;
  SolverOutput expected;
};

void check_cases(const std::vector<ParseCase>& cases) {
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_SAME_OUTPUT(parse_solver_output(c.text), c.expected);
  }
}

TEST(ParseSolverOutput, VehiclesAtTheStartOfTheRawLine) {
  // The key must open the untrimmed line, but its value is trimmed and must then be a whole signed
  // 32-bit number: 2147483648 is one too large and counts as absent. The s suffix on the case with
  // \0 keeps the NUL in the string; without it the text would end before that byte.
  check_cases({
      {"Vehicles:7", output(7)},
      {"Vehicles:     7", output(7)},
      {"Vehicles: +7", output(7)},
      {"Vehicles: 7   \t", output(7)},
      {"  Vehicles: 7", output()},
      {"vehicles: 7", output()},
      {"Vehicles 7", output()},
      {"Vehicles: -3", output(-3)},
      {"Vehicles: -2147483648", output(std::numeric_limits<std::int32_t>::min())},
      {"Vehicles: 2147483648", output()},
      {"Vehicles: 0000000000000000000000000000007", output(7)},
      {"Vehicles: 7 8", output()},
      {"Vehicles: 7.0", output()},
      {"Vehicles:", output()},
      {"Vehicles: 7x", output()},
      {"Vehicles: --7", output()},
      // Unicode white space is trimmed; a replaced invalid byte is not white space.
      {"Vehicles:\xC2\xA0" "7\xE3\x80\x80", output(7)},
      {"Vehicles: 7\xFF", output()},
      {"Vehicles: 7\0"s, output()},
      // A later line replaces an earlier one, a malformed one with "absent".
      {"Vehicles: 7\nVehicles: 8", output(8)},
      {"Vehicles: 7\nVehicles: 7.0", output()},
      {"Vehicles: 7\nVehicles: seven", output()},
      {"Vehicles: 7\nVehicles:", output()},
  });
}

TEST(ParseSolverOutput, DistanceReadsTheFloatingPointGrammar) {
  const SolverOutput none;
  auto distance = [](double value) { return output({}, value); };
  // Numbers beyond a double's range are accepted, 1e400 as infinity and 1e-400 as zero, while text
  // that is not a complete decimal number, such as 1e or 0x10, makes the distance absent.
  check_cases({
      {"Distance: 828.94", distance(828.94)},
      {"Distance: 1e3", distance(1000)},
      {"Distance: .5", distance(0.5)},
      {"Distance: 5.", distance(5)},
      {"Distance: -0", distance(-0.0)},
      {"Distance: inf", distance(kInf)},
      {"Distance: -INFINITY", distance(-kInf)},
      {"Distance: +Inf", distance(kInf)},
      {"Distance: nan", distance(std::nan(""))},
      {"Distance: 1e400", distance(kInf)},
      {"Distance: 1e-400", distance(0)},
      {"Distance: 1E+2", distance(100)},
      {"Distance: 0x10", none},
      {"Distance: .", none},
      {"Distance: 1e", none},
      {"Distance: 1e+", none},
      {"Distance: e5", none},
      {"Distance: infinit", none},
      {"Distance: 1,5", none},
      {"Distance: 1 5", none},
      {" Distance: 1", none},
      {"Distance: 1\nDistance: x", none},
  });
}

TEST(ParseSolverOutput, LongNumbersKeepTheirExactValue) {
  // A thousand zeros go far beyond a double's decimal exponent range of about 308, so digits and
  // exponent must be combined before the value is rounded: a point, 1000 zeros and a 1 make
  // 10^-1001, and times 10^1001 that is exactly 1.
  const std::string zeros(1000, '0');
  check_cases({
      // The significant digit lies a thousand places behind the point; the exponent undoes it.
      {"Distance: 0." + zeros + "1e1001", output({}, 1.0)},
      {"Distance: 1" + zeros + "e-1000", output({}, 1.0)},
      {"Distance: " + zeros + "2.5" + zeros, output({}, 2.5)},
      // 2^53 + 1 lies halfway between two doubles and rounds to even; a non-zero digit far
      // behind it, past any digit a double could need, must still round it up.
      {"Distance: 9007199254740993", output({}, 9007199254740992.0)},
      {"Distance: 9007199254740993." + zeros + zeros + "1", output({}, 9007199254740994.0)},
      {"Distance: 9007199254740993." + zeros + zeros + "0", output({}, 9007199254740992.0)},
      {"Distance: 1e" + zeros + "400", output({}, kInf)},
      {"Vehicles:" + std::string(100000, ' ') + "7" + std::string(100000, '\t'), output(7)},
  });
}

TEST(ParseSolverOutput, MainIterationsAreTheTokenBeforeTheKeyword) {
  auto iters = [](std::uint64_t value) {
    return output({}, {}, value);
  };
  // The keyword is searched for in the trimmed line with both its spaces, and the last token
  // before it is the count. For "run: +0007 iterations in x" the tokens are "run:" and "+0007",
  // giving 7; for "5 iterations iterations in x" the last token is "iterations", giving none.
  check_cases({
      {"Finished after 12345 iterations in 3.2s", iters(12345)},
      {"12345 iterations in", output()},
      {"12345 iterations in x", iters(12345)},
      {"   12345 iterations in x   ", iters(12345)},
      {"run: +0007 iterations in x", iters(7)},
      {"18446744073709551615 iterations in x", iters(18446744073709551615ULL)},
      // A trailing keyword space that is only white space at the end of the line is trimmed.
      {"12345 iterations in \t", output()},
      {"12345 iterations in \tx", iters(12345)},
      {"12345\titerations in x", output()},
      {"12345  iterations in x", iters(12345)},
      // The keyword needs its leading space, which a trimmed line never begins with.
      {"iterations in 5 x", output()},
      {"  iterations in 5 x", output()},
      // An occurrence in the leading white space is not in the trimmed line; a later one is.
      {" iterations in 5 iterations in x", iters(5)},
      // The first occurrence decides, even when its count is no count.
      {"7 iterations in 8 iterations in 9", iters(7)},
      {"x iterations in 8 iterations in 9", output()},
      {"iterations iterations in 8 iterations in 9", output()},
      {"5 iterations iterations in x", output()},
      // A malformed count never clears an earlier one.
      {"5 iterations in x\nword iterations in x", iters(5)},
      {"5 iterations in x\n12.5 iterations in x", iters(5)},
      {"5 iterations in x\n-0 iterations in x", iters(5)},
      {"5 iterations in x\n18446744073709551616 iterations in x", iters(5)},
      {"5 iterations in x\n6 iterations in x", iters(6)},
  });
}

TEST(ParseSolverOutput, GesTotalPairs) {
  auto ges = [](std::optional<std::uint64_t> runs, std::optional<std::uint64_t> inner) {
    return SolverOutput{std::nullopt, std::nullopt, std::nullopt, runs, inner};
  };
  // Pairs are cut at commas and each pair at its first equals sign, so "runs=4=5" has the value
  // "4=5", which is no number and leaves runs absent. A piece without an equals sign is passed
  // over, which is why the bare "runs" on a second line keeps the 4 of the first.
  check_cases({
      {"GES_TOTAL: runs=4, inner_iters=120000", ges(4, 120000)},
      {"  GES_TOTAL:inner_iters = 7 ,  runs= 3 ", ges(3, 7)},
      {"GES_TOTAL: runs=4\nGES_TOTAL: runs=abc", ges(std::nullopt, std::nullopt)},
      {"GES_TOTAL: runs=4\nGES_TOTAL: runs=", ges(std::nullopt, std::nullopt)},
      {"GES_TOTAL: runs=4\nGES_TOTAL: junk, other=5, runs", ges(4, std::nullopt)},
      {"GES_TOTAL: runs=1,runs=2", ges(2, std::nullopt)},
      {"GES_TOTAL: runs=4=5", ges(std::nullopt, std::nullopt)},
      {"GES_TOTAL: run s=4", output()},
      {"GES_TOTAL: Runs=4", output()},
      {"GES_TOTAL: runs=-4", ges(std::nullopt, std::nullopt)},
      {"GES_TOTAL runs=4", output()},
      {"x GES_TOTAL: runs=4", output()},
      {"\xE2\x80\xA8GES_TOTAL: runs=4", ges(4, std::nullopt)},
  });
}

TEST(ParseSolverOutput, LinesAndTheirEnds) {
  // In "Vehicles: 5 iterations in 3" the vehicle rule sees the value "5 iterations in 3" and
  // fails, while the iteration rule sees 5 just before its keyword and succeeds.
  check_cases({
      {"", output()},
      {"\n\n\n", output()},
      {"Solver started\nnothing to report\n", output()},
      {"Vehicles: 7\r\nDistance: 8.5\r\n", output(7, 8.5)},
      {"Vehicles: 7\r", output(7)},
      {"Vehicles: 7", output(7)},
      // One line may satisfy several rules.
      {"Vehicles: 5 iterations in 3", output({}, {}, 5)},
      {"Vehicles: 7\n3 iterations in x\nGES_TOTAL: runs=1\nDistance: 2",
       {7, 2.0, 3, 1, std::nullopt}},
  });
}

TEST(OutputReader, StandardErrorComesAfterStandardOutput) {
  struct Case {
    std::string out;
    std::string err;
    SolverOutput expected;
  };
  // The streams are read as if standard error's text followed standard output's after a line
  // break. That break keeps "Vehicles:" and " 7" apart, so the key has no value and the 7 is a
  // line of its own.
  const Case cases[] = {
      {"Vehicles: 7\n", "Vehicles: 9\n", output(9)},
      {"Vehicles: 7\n", "Vehicles: nine\n", output()},
      {"Vehicles: 7\n", "unrelated\n", output(7)},
      {"", "Vehicles: 9\nDistance: 1\n", output(9, 1.0)},
      // Standard output's unterminated last line is ended by the joining line break.
      {"Vehicles: 7", "Distance: 3", output(7, 3.0)},
      {"Vehicles: 7\r", "", output(7)},
      {"Vehicles:", " 7\n", output()},
      // A malformed count on standard error keeps standard output's.
      {"5 iterations in x\n", "y iterations in x\n", output({}, {}, 5)},
      {"5 iterations in x\n", "6 iterations in x", output({}, {}, 6)},
      {"GES_TOTAL: runs=1, inner_iters=2\n", "GES_TOTAL: inner_iters=x\n",
       {std::nullopt, std::nullopt, std::nullopt, 1, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.out) + " / " + ::testing::PrintToString(c.err));
    OutputReader reader;
    reader.feed(OutputStream::standard_output, c.out);
    reader.feed(OutputStream::standard_error, c.err);
    // An unterminated last line can be judged once its stream is finished, so both streams are
    // finished before result() is read.
    reader.finish(OutputStream::standard_output);
    reader.finish(OutputStream::standard_error);
    EXPECT_SAME_OUTPUT(reader.result(), c.expected);
  }
}

TEST(OutputReader, CharactersSplitAcrossReads) {
  // U+00A0 and U+3000 are white space even when a read ends inside them.
  const std::vector<std::string> chunks = {"Vehicles:\xC2", "\xA0", "7\xE3\x80", "\x80", "\n",
                                           "Dist", "ance: 1", "2.5\r", "\n"};
  OutputReader reader;
  // The cuts also fall inside the word Distance, inside 12.5 and between CR and LF, so a reader
  // that judged a line before its end would see 1 instead of 12.5.
  for (const std::string& chunk : chunks) {
    reader.feed(OutputStream::standard_output, chunk);
  }
  reader.finish(OutputStream::standard_output);
  reader.finish(OutputStream::standard_error);
  EXPECT_SAME_OUTPUT(reader.result(), output(7, 12.5));
}

TEST(OutputReader, LinesFarLongerThanAReadAreReadWhole) {
  // 16 MiB of padding between keyword and value, and a count behind 16 MiB of log, both fed
  // in pipe-sized reads; the lines in between are plain log that must not disturb them.
  const std::string padding(16 << 20, ' ');
  const std::string text = "Vehicles:" + padding + "7\n" + std::string(1 << 20, 'x') + "\n" +
                           std::string(16 << 20, 'y') + " 12345 iterations in 3 s\nDistance: 1.5";
  OutputReader reader;
  // substr clamps the last chunk to the bytes that are left. The final line has no line break, so
  // its distance is complete when finish is called.
  for (std::size_t at = 0; at < text.size(); at += 65536) {
    reader.feed(OutputStream::standard_output, std::string_view(text).substr(at, 65536));
  }
  reader.finish(OutputStream::standard_output);
  reader.finish(OutputStream::standard_error);
  SolverOutput expected = output(7, 1.5);
  expected.main_iters = 12345;
  EXPECT_SAME_OUTPUT(reader.result(), expected);
}

// The rules as written, applied to a whole decoded text with the shared text helpers: the
// yardstick for the reader, which works on raw bytes, a stream and a chunk at a time.
SolverOutput reference_parse(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // A text that ends in a line break gives no extra empty line, because start then equals the
  // size. For an unterminated last line end is the size, and start = end + 1 leaves the loop as
  // well.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool terminated = end != std::string_view::npos;
    end = terminated ? end : text.size();
    std::string_view line = text.substr(start, end - start);
    // A CR is dropped here as part of a CRLF line end; at the end of an unterminated line it stays
    // in raw and falls to the trimming of the value.
    if (terminated && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    start = end + 1;
  }
  SolverOutput output;
  for (const std::string_view raw : lines) {
    const std::string_view trimmed = trim_whitespace(raw);
    // Keys are matched on raw, so an indented one does not count. The assignment is unconditional:
    // a malformed value replaces an earlier good one with nullopt.
    if (raw.substr(0, 9) == "Vehicles:") {
      output.vehicles = parse_i32(trim_whitespace(raw.substr(9)));
    }
    if (raw.substr(0, 9) == "Distance:") {
      output.distance = parse_f64(trim_whitespace(raw.substr(9)));
    }
    const std::size_t keyword = trimmed.find(" iterations in ");
    if (keyword != std::string_view::npos) {
      const std::vector<std::string_view> tokens = split_whitespace(trimmed.substr(0, keyword));
      if (!tokens.empty()) {
        // In contrast to the other rules, a count that fails to parse leaves the earlier value in
        // place.
        if (const std::optional<std::uint64_t> count = parse_u64(tokens.back())) {
          output.main_iters = count;
        }
      }
    }
    if (trimmed.substr(0, 10) == "GES_TOTAL:") {
      std::string_view rest = trimmed.substr(10);
      while (true) {
        const std::size_t comma = rest.find(',');
        // Without a further comma, comma is npos and substr takes the whole rest, so the last
        // piece is handled before the loop breaks below.
        const std::string_view piece = trim_whitespace(rest.substr(0, comma));
        const std::size_t equals = piece.find('=');
        if (equals != std::string_view::npos) {
          const std::string_view key = trim_whitespace(piece.substr(0, equals));
          const std::string_view value = trim_whitespace(piece.substr(equals + 1));
          if (key == "runs") {
            output.ges_runs = parse_u64(value);
          } else if (key == "inner_iters") {
            output.ges_inner_iters = parse_u64(value);
          }
        }
        if (comma == std::string_view::npos) {
          break;
        }
        rest.remove_prefix(comma + 1);
      }
    }
  }
  return output;
}

// Random solver output made of the pieces the rules care about, and of bytes that test the
// decoding: invalid sequences, sequences cut short, NUL, multi-byte white space.
class OutputGenerator {
 public:
  // A fixed seed repeats the same texts and cuts on a rerun, which makes a failing round
  // reproducible.
  explicit OutputGenerator(unsigned seed) : random_(seed) {}

  // Up to six lines; the last goes without a line end about one time in three, so that unfinished
  // lines are covered too.
  std::string stream() {
    std::string text;
    const int lines = pick(0, 6);
    for (int i = 0; i < lines; ++i) {
      text += line();
      if (i + 1 < lines || pick(0, 2) > 0) {
        text += pick(0, 3) == 0 ? "\r\n" : "\n";
      }
    }
    return text;
  }

  // Cuts two streams into chunks of random sizes and feeds them interleaved at random.
  SolverOutput read_in_chunks(const std::string& out, const std::string& err) {
    OutputReader reader;
    const std::string* texts[2] = {&out, &err};
    std::size_t positions[2] = {0, 0};
    bool finished[2] = {false, false};
    while (!finished[0] || !finished[1]) {
      const int stream = finished[0] ? 1 : finished[1] ? 0 : pick(0, 1);
      const std::string& text = *texts[stream];
      // The cast needs standard_output to be 0 and standard_error to be 1, in step with the arrays
      // above.
      const auto which = static_cast<OutputStream>(stream);
      // Reaching the end leads to finish instead of another feed, once per stream; an empty stream
      // is finished without a feed.
      if (positions[stream] == text.size()) {
        reader.finish(which);
        finished[stream] = true;
        continue;
      }
      const std::size_t left = text.size() - positions[stream];
      // One time in four the chunk is 0 to 2 bytes, which tends to cut multi-byte characters and
      // CRLF pairs; otherwise it is 1 to 40. An empty chunk moves nothing, and the loop draws
      // again.
      const std::size_t size = std::min<std::size_t>(left, pick(0, 3) == 0 ? pick(0, 2) : pick(1, 40));
      reader.feed(which, std::string_view(text).substr(positions[stream], size));
      positions[stream] += size;
    }
    return reader.result();
  }

 private:
  std::string line() {
    // The two empty heads let a line consist of pieces alone. Indented heads matter because
    // GES_TOTAL may be indented and Vehicles may not.
    static const char* const kHeads[] = {"Vehicles:", "Distance:", "GES_TOTAL:", " GES_TOTAL:",
                                         "\xC2\x85GES_TOTAL:", "  Vehicles:", " iterations in ", "", "",
                                         "x "};
    // Among the numbers, 2147483648 and 18446744073709551616 are one past the signed 32-bit and
    // unsigned 64-bit maximum, and 18446744073709551615 is the largest count that still fits.
    static const char* const kPieces[] = {
        " ", "  ", "\t", "\r", "\xC2\xA0", "\xE2\x80\xA8", "\xE3\x80\x80", "\xE1\x9A\x80",
        "\xE2\x81\x9F", "\xC2\x85", " iterations in ", " iterations in", "iterations", " in ",
        "runs", "inner_iters", "=", ",", "0", "7", "12", "+", "-", ".", "e", "E", "1e3", "inf",
        "Infinity", "nan", "0x10", "2147483648", "18446744073709551615", "18446744073709551616",
        "word", "\xFF", "\xC2", "\xE3\x80", "\xC3\xA9", "\xEF\xBF\xBD", "\x80"};
    std::string text = kHeads[pick(0, std::size(kHeads) - 1)];
    const int pieces = pick(0, 8);
    for (int i = 0; i < pieces; ++i) {
      if (pick(0, 30) == 0) {
        text += std::string(static_cast<std::size_t>(pick(700, 1200)), "0 9"[pick(0, 2)]);
      } else if (pick(0, 40) == 0) {
        // push_back, because appending "\0" as a C string would add nothing.
        text.push_back('\0');
      } else {
        text += kPieces[pick(0, std::size(kPieces) - 1)];
      }
    }
    return text;
  }

  // Both bounds are included, so callers pick an array index with std::size - 1 as the upper one;
  // the overload below takes that std::size_t.
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  int pick(int low, std::size_t high) { return pick(low, static_cast<int>(high)); }

  // Each draw advances this state, so an added or removed pick changes the texts and cuts that
  // follow.
  std::mt19937 random_;
};

TEST(OutputReader, ReadingInChunksEqualsParsingTheWholeText) {
  OutputGenerator generator(20240611);
  for (int round = 0; round < 3000; ++round) {
    const std::string out = generator.stream();
    const std::string err = generator.stream();
    // Each stream is decoded on its own before joining, so that a character cut short at the end
    // of one cannot merge with the first bytes of the other.
    const std::string joined = utf8_lossy(out) + "\n" + utf8_lossy(err);
    SCOPED_TRACE(::testing::PrintToString(out) + " / " + ::testing::PrintToString(err));
    const SolverOutput expected = reference_parse(joined);
    EXPECT_SAME_OUTPUT(parse_solver_output(joined), expected);
    EXPECT_SAME_OUTPUT(generator.read_in_chunks(out, err), expected);
    // One failing round is enough; thousands more would bury its trace.
    if (HasFailure()) {
      break;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// One solver run
// ---------------------------------------------------------------------------------------------

class RunSolverTest : public ::testing::Test {
 protected:
  // A stand-in solver with the given shell body, and settings that run it in the scratch root.
  SolverSettings solver(const std::string& body) {
    // Each call writes the same solver.sh anew, so a test can run several bodies in turn.
    write_script(root_ / "solver.sh", body);
    return settings(root_ / "solver.sh");
  }
  SolverSettings settings(const std::string& solver_path) const {
    return SolverSettings{solver_path, 300, "legacy", root_.path()};
  }

  ScratchDir root_;
};

TEST_F(RunSolverTest, ChildSeesItsArgumentsDirectoryEnvironmentAndNoInput) {
  // Set to 7 in the harness itself, so the GES_THREADS=1 seen by the child shows that an inherited
  // value is replaced.
  const ScopedEnv threads("GES_THREADS", "7");
  // The script writes to the relative path seen, so the file lands in root_ only if the child runs
  // in project_root. The arguments are the instance, the time limit, the seed and the method, in
  // that order, and descriptor 0 must lead to /dev/null so that a solver reading its input gets
  // end of file at once.
  const SolverSettings settings = solver(
      "printf '%s\\n' \"$0\" \"$@\" > seen\n"
      "pwd -P >> seen\n"
      "echo \"GES_THREADS=$GES_THREADS\" >> seen\n"
      "readlink /proc/$$/fd/0 >> seen\n"
      "echo Vehicles: 3; echo Distance: 4.5\n");
  const RunResult run = run_solver(SolverJob{"instances/LC1_8_1.txt", 0}, settings);
  EXPECT_EQ(run.error, std::nullopt);
  EXPECT_EQ(run.name, "LC1_8_1");
  EXPECT_EQ(read_file(root_ / "seen"), settings.solver_path + "\ninstances/LC1_8_1.txt\n300\n0\nlegacy\n" +
                                           root_.path() + "\nGES_THREADS=1\n/dev/null\n");
}

TEST_F(RunSolverTest, GesThreadsIsAddedWhenAbsent) {
  const ScopedEnv threads("GES_THREADS", std::nullopt);
  const ScopedEnv other("SORVIK_TEST_INHERITED", "yes");
  const SolverSettings settings =
      solver("env | grep -E '^(GES_THREADS|SORVIK_TEST_INHERITED)=' | sort > seen\n");
  run_solver(SolverJob{"x.txt", 18446744073709551615ULL}, settings);
  EXPECT_EQ(read_file(root_ / "seen"), "GES_THREADS=1\nSORVIK_TEST_INHERITED=yes\n");
}

TEST_F(RunSolverTest, JudgesHowTheRunEnded) {
  struct Case {
    const char* body;
    std::optional<std::string> error;
    std::optional<std::int32_t> vehicles;
    std::optional<double> distance;
  };
  // A bad exit code is reported before missing values: the run killed by a signal has no distance
  // either, yet its error is code -1. Values that were printed stay in the record beside the
  // error. In the NUL case the last value is "3" followed by a NUL, which is no number, so the
  // distance is absent.
  const Case cases[] = {
      {"echo Vehicles: 10; echo Distance: 828.94; echo 'GES_TOTAL: inner_iters=5'", std::nullopt,
       10, 828.94},
      {"echo Vehicles: 10; echo Distance: 828.94; exit 3", "solver exited with code 3", 10,
       828.94},
      {"echo Vehicles: 10; echo Distance: 828.94; exit 255", "solver exited with code 255", 10,
       828.94},
      {"echo Vehicles: 10; kill -9 $$", "solver exited with code -1", 10, std::nullopt},
      {"echo Vehicles: 10 >&2; echo Distance: 1.5 >&2", std::nullopt, 10, 1.5},
      {"echo Vehicles: 10", "failed to parse Vehicles/Distance from solver output", 10,
       std::nullopt},
      {"exit 0", "failed to parse Vehicles/Distance from solver output", std::nullopt,
       std::nullopt},
      // Output of any bytes is read, not trusted: NUL, invalid UTF-8, no final line break.
      {"printf 'Vehicles: 2\\n\\000\\377\\376 Distance: 1\\nDistance: 3\\000'", "failed to parse Vehicles/Distance from solver output", 2,
       std::nullopt},
      {"printf '\\377\\nVehicles: 2\\r\\nDistance: 3'", std::nullopt, 2, 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const RunResult run = run_solver(SolverJob{"lc101.txt", 1}, solver(std::string(c.body) + "\n"));
    EXPECT_EQ(run.error, c.error);
    EXPECT_EQ(run.vehicles, c.vehicles);
    EXPECT_EQ(run.distance, c.distance);
    EXPECT_EQ(run.name, "lc101");
    EXPECT_GE(run.runtime_s, 0.0);
  }
}

TEST_F(RunSolverTest, ReadsAllCounters) {
  const RunResult run = run_solver(
      SolverJob{"a.txt", 1},
      solver("echo 'Vehicles: 4'; echo 'Distance: 5'; echo 'GES_TOTAL: runs=2, inner_iters=300' >&2;"
             "echo 'done: 77 iterations in 1.0s'\n"));
  EXPECT_EQ(run.main_iters, 77u);
  EXPECT_EQ(run.ges_runs, 2u);
  EXPECT_EQ(run.ges_inner_iters, 300u);
}

TEST_F(RunSolverTest, ASolverThatCannotStartIsAFailedRunWithTheSystemsReason) {
  write_file(root_ / "not-executable", "#!/bin/sh\necho Vehicles: 1\n");
  struct Case {
    SolverSettings settings;
    std::string error;
  };
  SolverSettings missing_root = settings("/bin/true");
  missing_root.project_root = root_ / "missing";
  // A missing project_root gives the same reason as a missing solver: /bin/true exists, but
  // entering the directory fails with ENOENT, error 2. A file without execute permission and a
  // directory given as the solver both yield EACCES, error 13.
  const Case cases[] = {
      {settings(root_ / "missing-solver"), "failed to start solver: No such file or directory (os error 2)"},
      {settings(root_ / "not-executable"), "failed to start solver: Permission denied (os error 13)"},
      {settings(root_.path()), "failed to start solver: Permission denied (os error 13)"},
      {missing_root, "failed to start solver: No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings.solver_path);
    const RunResult run = run_solver(SolverJob{"dir/lr101.txt", 1}, c.settings);
    EXPECT_EQ(run.error, c.error);
    EXPECT_EQ(run.name, "lr101");
    EXPECT_EQ(run.vehicles, std::nullopt);
    EXPECT_EQ(run.distance, std::nullopt);
    EXPECT_EQ(run.main_iters, std::nullopt);
    EXPECT_EQ(run.ges_runs, std::nullopt);
    EXPECT_EQ(run.ges_inner_iters, std::nullopt);
    EXPECT_GE(run.runtime_s, 0.0);
  }
}

TEST_F(RunSolverTest, NameIsTheFileStem) {
  const std::pair<const char*, const char*> cases[] = {
      {"instances/LC1_8_1.txt", "LC1_8_1"}, {"/abs/a.b.txt", "a.b"},   {"lc101", "lc101"},
      {"dir/.hidden", ".hidden"},           {"dir/x.txt/", "x"},       {"/", "<invalid>"},
      {"dir/..", "<invalid>"},              {"", "<invalid>"},         {"d/\xFF.txt", "<invalid>"},
      {"d/\xC3\xA9t\xC3\xA9.txt", "\xC3\xA9t\xC3\xA9"},
  };
  for (const auto& [path, name] : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(path)));
    // The solver does not exist, so no child runs, and the name is still set from the path. It is
    // the last path component without its final extension; a leading dot starts no extension, a
    // trailing slash is ignored, and a name that is not valid UTF-8 is replaced by the invalid
    // marker.
    EXPECT_EQ(run_solver(SolverJob{path, 1}, settings(root_ / "missing")).name, name);
  }
}

TEST_F(RunSolverTest, BothStreamsAreDrainedAtOnce) {
  // A harness that read one pipe to its end before the other would block for ever here: the
  // child alternates between the streams, a megabyte at a time, 64 MiB each.
  alarm(120);
  // head cuts the log in the middle of a line, so the bare echo ends that line first; otherwise
  // "Vehicles:" would not stand at the start of its own line.
  const RunResult run = run_solver(
      SolverJob{"big.txt", 1},
      solver("i=0\n"
             "while [ $i -lt 64 ]; do\n"
             "  yes 'log line of the solver, nothing to read here' | head -c 1048576\n"
             "  yes 'and its standard error, nothing either' | head -c 1048576 >&2\n"
             "  i=$((i+1))\n"
             "done\n"
             "echo; echo Vehicles: 12; echo Distance: 99.5\n"));
  // Cancels the pending alarm, whose signal would otherwise end the test process during a later
  // test.
  alarm(0);
  EXPECT_EQ(run.error, std::nullopt);
  EXPECT_EQ(run.vehicles, 12);
  EXPECT_EQ(run.distance, 99.5);
}

// ---------------------------------------------------------------------------------------------
// The worker pool
// ---------------------------------------------------------------------------------------------

// A stand-in for running one job: it records what it was given and answers with a record made
// by `answer`. Called from several worker threads at once.
class FakeRuns {
 public:
  explicit FakeRuns(std::function<RunResult(const SolverJob&)> answer = nullptr)
      : answer_(std::move(answer)) {}

  // The lambdas hold this, so the FakeRuns must outlive each pool that uses the hooks.
  PoolHooks hooks() {
    PoolHooks hooks;
    hooks.run_job = [this](const SolverJob& job, const SolverSettings& settings) {
      {
        // The lock covers the recorded data and is released before answer_ runs, so that jobs can
        // overlap as real ones do. An answer therefore has to cope with calls from several threads
        // at once.
        std::lock_guard<std::mutex> lock(mutex_);
        seeds_[job.instance_path] = job.seed;
        settings_ = settings;
      }
      if (answer_) {
        return answer_(job);
      }
      RunResult run;
      run.name = job.instance_path;
      run.vehicles = 1;
      run.distance = 2.0;
      return run;
    };
    hooks.start_thread = [this](std::function<void()> body) {
      ++threads_started_;
      return std::thread(std::move(body));
    };
    return hooks;
  }

  // Read without the lock, so call these after run_worker_pool has returned.
  std::map<std::string, std::uint64_t> seeds() const { return seeds_; }
  const SolverSettings& settings() const { return settings_; }
  int threads_started() const { return threads_started_; }

 private:
  std::function<RunResult(const SolverJob&)> answer_;
  std::mutex mutex_;
  std::map<std::string, std::uint64_t> seeds_;
  SolverSettings settings_;
  std::atomic<int> threads_started_{0};
};

std::string instance(std::size_t i) {
  std::string name = "i";  // not "i" + ...: g++ 12 warns falsely (-Wrestrict) on that
  name += std::to_string(i);
  return name;
}

std::vector<std::string> run_list(std::size_t count) {
  std::vector<std::string> list;
  for (std::size_t i = 0; i < count; ++i) {
    list.push_back(instance(i));
  }
  return list;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

TEST(WorkerPool, SeedsBelongToTheRunListPosition) {
  struct Case {
    SeedMode mode;
    std::uint64_t base;
    std::vector<std::uint64_t> seeds;
  };
  // Position i gets base + i modulo 2^64 in offset mode, so the largest base gives itself, then 0,
  // 1, 2 and 3. Three workers share five jobs in no fixed order, hence the check goes by instance.
  const Case cases[] = {
      {SeedMode::offset, 42, {42, 43, 44, 45, 46}},
      {SeedMode::fixed, 42, {42, 42, 42, 42, 42}},
      {SeedMode::offset, 18446744073709551615ULL, {18446744073709551615ULL, 0, 1, 2, 3}},
      {SeedMode::fixed, 18446744073709551615ULL,
       std::vector<std::uint64_t>(5, 18446744073709551615ULL)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    Args args;
    args.seed_mode = c.mode;
    args.base_seed = c.base;
    args.jobs = 3;
    FakeRuns runs;
    std::ostringstream out;
    const auto results = run_worker_pool(run_list(5), args, "/s", "/root", out, runs.hooks());
    ASSERT_TRUE(results.ok());
    std::map<std::string, std::uint64_t> expected;
    for (std::size_t i = 0; i < 5; ++i) {
      expected[instance(i)] = c.seeds[i];
    }
    EXPECT_EQ(runs.seeds(), expected);
  }
}

TEST(WorkerPool, AnnouncesAndUsesNoMoreWorkersThanInstances) {
  struct Case {
    std::size_t instances;
    std::uint64_t jobs;
    int workers;
  };
  // The worker count is the smaller of jobs and instances but at least 1: 3 instances with 8 jobs
  // give 3 workers, and 0 jobs gives 1.
  const Case cases[] = {{12, 4, 4}, {3, 8, 3}, {5, 0, 1}, {1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.instances) + " instances, --jobs " + std::to_string(c.jobs));
    Args args;
    args.jobs = c.jobs;
    args.time_limit = 60;
    args.base_seed = 7;
    args.seed_mode = SeedMode::fixed;
    args.initial_method = "ropke2006";
    FakeRuns runs;
    std::ostringstream out;
    const auto results = run_worker_pool(run_list(c.instances), args, "/bin/solver", "/root", out,
                                         runs.hooks());
    ASSERT_TRUE(results.ok());
    EXPECT_EQ(results.value().size(), c.instances);
    EXPECT_EQ(runs.threads_started(), c.workers);
    // The announced jobs value is the actual worker count, not the one asked for, and this is the
    // first line of the output.
    EXPECT_EQ(lines_of(out.str()).front(),
              "Running " + std::to_string(c.instances) + " instances with jobs=" +
                  std::to_string(c.workers) +
                  ", time_limit=60s, base_seed=7, seed_mode=fixed, initial_method=ropke2006, "
                  "GES_THREADS=1");
    EXPECT_EQ(runs.settings().solver_path, "/bin/solver");
    EXPECT_EQ(runs.settings().time_limit, 60u);
    EXPECT_EQ(runs.settings().initial_method, "ropke2006");
    EXPECT_EQ(runs.settings().project_root, "/root");
  }
}

TEST(WorkerPool, ProgressLinesCountArrivals) {
  Args args;
  args.jobs = 2;
  FakeRuns runs;
  std::ostringstream out;
  const auto results = run_worker_pool(run_list(1000), args, "/s", "/r", out, runs.hooks());
  ASSERT_TRUE(results.ok());
  const std::vector<std::string> lines = lines_of(out.str());
  ASSERT_EQ(lines.size(), 1001u);
  for (std::size_t i = 1; i <= 1000; ++i) {
    // Results arrive in any order; the count is that of arrivals, widening past 999.
    const std::string count = std::to_string(i);
    // The count is padded to three characters, as in "[  7/1000] ", and 1000 takes four. Matching
    // line i with result i - 1 shows that both follow the same arrival order.
    const std::string prefix = "[" + std::string(count.size() < 3 ? 3 - count.size() : 0, ' ') +
                               count + "/1000] " + results.value()[i - 1].name + " ";
    ASSERT_EQ(lines[i].substr(0, prefix.size()), prefix) << lines[i];
  }
  // A set, so that a job done twice in place of another would make the count fall short of 1000.
  std::set<std::string> names;
  for (const RunResult& run : results.value()) {
    names.insert(run.name);
  }
  EXPECT_EQ(names.size(), 1000u);
}

TEST(WorkerPool, ProgressLineFormat) {
  struct Case {
    RunResult run;
    std::string line;
  };
  RunResult full{"lc101", 10, 828.94, 5, 4, 120000, 12.34, std::nullopt};
  RunResult failed{"LC1_8_1", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                   std::nullopt, 0.44, "failed to start solver: x"};
  RunResult kept{"a_very_long_instance_name", -2, 100, std::nullopt, std::nullopt, 0, 0.05,
                 "solver exited with code 1"};
  RunResult odd{"lr1", 3, -kInf, std::nullopt, std::nullopt, std::nullopt, 299.96, std::nullopt};
  // Names are padded to 15 characters but not cut, and the time is rounded, 299.96 to 300.0. The
  // word ok or fail follows from the error alone: an infinite distance is still ok, and a failed
  // run still shows the values it has.
  const Case cases[] = {
      {full, "[  1/1] lc101           ok   veh=10 dist=828.94 ges_inner=120000 t=12.3s"},
      {failed, "[  1/1] LC1_8_1         fail veh=- dist=- ges_inner=- t=0.4s"},
      {kept, "[  1/1] a_very_long_instance_name fail veh=-2 dist=100.00 ges_inner=0 t=0.1s"},
      {odd, "[  1/1] lr1             ok   veh=3 dist=-inf ges_inner=- t=300.0s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run.name);
    FakeRuns runs([&](const SolverJob&) { return c.run; });
    std::ostringstream out;
    ASSERT_TRUE(run_worker_pool({"x"}, Args{}, "/s", "/r", out, runs.hooks()).ok());
    EXPECT_EQ(lines_of(out.str()).at(1), c.line);
  }
}

TEST(WorkerPool, AnInternalErrorFailsOnlyThatRun) {
  // An exception leaving a std::thread's function would end the process through std::terminate, so
  // the pool has to turn it into a failed record. The int covers exceptions that do not derive
  // from std::exception and have no what().
  FakeRuns runs([](const SolverJob& job) -> RunResult {
    if (job.instance_path == "dir/i1.txt") {
      throw std::runtime_error("boom");
    }
    if (job.instance_path == "dir/i2.txt") {
      throw 42;
    }
    RunResult run;
    run.name = "ok";
    run.vehicles = 1;
    run.distance = 1;
    return run;
  });
  Args args;
  args.jobs = 2;
  std::ostringstream out;
  const auto results = run_worker_pool({"dir/i0.txt", "dir/i1.txt", "dir/i2.txt", "dir/i3.txt"},
                                       args, "/s", "/r", out, runs.hooks());
  ASSERT_TRUE(results.ok());
  ASSERT_EQ(results.value().size(), 4u);
  std::map<std::string, std::optional<std::string>> errors;
  for (const RunResult& run : results.value()) {
    // Both good runs are named ok and share one entry, so the number of results is checked
    // separately above.
    errors[run.name] = run.error;
  }
  const std::map<std::string, std::optional<std::string>> expected = {
      {"ok", std::nullopt},
      {"i1", "internal error: boom"},
      {"i2", "internal error: unknown exception"},
  };
  EXPECT_EQ(errors, expected);
  EXPECT_EQ(lines_of(out.str()).size(), 5u);
}

TEST(WorkerPool, AThreadThatCannotStartStopsThePool) {
  std::atomic<int> started{0};
  std::atomic<int> finished{0};
  FakeRuns runs([&](const SolverJob& job) {
    ++started;
    // Keeps the first worker busy while the second thread fails to start.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ++finished;
    RunResult run;
    run.name = job.instance_path;
    return run;
  });
  PoolHooks hooks = runs.hooks();
  int attempts = 0;
  // The second start throws what std::thread itself throws when the system has no thread to give,
  // so the pool is left with one running worker to wind down.
  hooks.start_thread = [&attempts](std::function<void()> body) {
    if (++attempts == 2) {
      throw std::system_error(EAGAIN, std::generic_category());
    }
    return std::thread(std::move(body));
  };
  Args args;
  args.jobs = 4;
  std::ostringstream out;
  const auto results = run_worker_pool(run_list(20), args, "/s", "/r", out, hooks);
  ASSERT_FALSE(results.ok());
  EXPECT_EQ(results.error(), "failed to spawn thread: Resource temporarily unavailable (os error 11)");
  // The worker that did start was waited for, and took no job after the failure was known.
  EXPECT_EQ(started.load(), finished.load());
  // Zero is possible too, if the failure is known before the worker takes a job.
  EXPECT_LE(started.load(), 1);
  // The announcement alone: a run that ends after the failure prints no progress line.
  EXPECT_EQ(lines_of(out.str()).size(), 1u);
}

// Accepts `lines` whole lines, then fails every write, as standard output does once its reader
// has gone.
class FailingBuffer : public std::streambuf {
 public:
  explicit FailingBuffer(int lines) : lines_left_(lines) {}
  std::string text;

 protected:
  // No buffer area is set, so each character arrives here. Returning eof makes the stream go bad,
  // after which further output to it is dropped.
  int_type overflow(int_type ch) override {
    if (lines_left_ == 0) {
      return traits_type::eof();
    }
    text.push_back(traits_type::to_char_type(ch));
    // The line break that completes a line uses it up, so with one line left the text through its
    // LF passes and the next character fails.
    lines_left_ -= ch == '\n' ? 1 : 0;
    return ch;
  }

 private:
  int lines_left_;
};

TEST(WorkerPool, StartsNothingOnceOutputFails) {
  // The announcement is the first line. With 0 it fails already, with 1 the first progress line
  // fails, and with 2 the second.
  for (const int good_lines : {0, 1, 2}) {
    SCOPED_TRACE(good_lines);
    std::atomic<int> started{0};
    FakeRuns runs([&](const SolverJob& job) {
      ++started;
      // Long enough for the driver to see the failed line before the next job is taken.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      RunResult run;
      run.name = job.instance_path;
      return run;
    });
    FailingBuffer buffer(good_lines);
    std::ostream out(&buffer);
    Args args;
    args.jobs = 1;
    const auto results = run_worker_pool(run_list(10), args, "/s", "/r", out, runs.hooks());
    ASSERT_TRUE(results.ok());
    // Every run that started is collected; none starts after the first failed line (the one
    // job taken while that line was written runs to its end).
    EXPECT_EQ(results.value().size(), static_cast<std::size_t>(started.load()));
    // With 2 good lines, the second run's progress line fails while a third job may already be
    // taken, so up to 3 runs start.
    EXPECT_LE(started.load(), good_lines + 1);
  }
}

class PoolWithSolverTest : public RunSolverTest {};

TEST_F(PoolWithSolverTest, RunsTheSolverWithEachSeed) {
  // The seed is printed as the vehicles and the time limit as the distance, so the parsed results
  // show which arguments each child was given.
  write_script(root_ / "solver.sh", "echo Vehicles: $3; echo Distance: $2\n");
  Args args;
  args.jobs = 2;
  args.base_seed = 42;
  args.time_limit = 9;
  std::ostringstream out;
  const auto results =
      run_worker_pool({"a.txt", "b.txt", "c.txt"}, args, root_ / "solver.sh", root_.path(), out);
  ASSERT_TRUE(results.ok());
  std::map<std::string, std::int32_t> seeds;
  for (const RunResult& run : results.value()) {
    EXPECT_EQ(run.error, std::nullopt);
    EXPECT_EQ(run.distance, 9.0);
    seeds[run.name] = run.vehicles.value_or(-1);
  }
  EXPECT_EQ(seeds, (std::map<std::string, std::int32_t>{{"a", 42}, {"b", 43}, {"c", 44}}));
}

TEST_F(PoolWithSolverTest, AShortRunIsNotHeldBackByALongOne) {
  // If the long run's child inherited the short run's pipe, the short run would only see its
  // end of file when the long one ends.
  write_script(root_ / "solver.sh",
               "case \"$1\" in slow*) sleep 1;; esac\necho Vehicles: 1; echo Distance: 1\n");
  Args args;
  // Two workers, or the runs could not overlap and the slow one, listed first, would finish first.
  args.jobs = 2;
  std::ostringstream out;
  const auto results =
      run_worker_pool({"slow.txt", "fast.txt"}, args, root_ / "solver.sh", root_.path(), out);
  ASSERT_TRUE(results.ok());
  ASSERT_EQ(results.value().size(), 2u);
  EXPECT_EQ(results.value()[0].name, "fast");
  EXPECT_EQ(results.value()[1].name, "slow");
  const std::vector<std::string> lines = lines_of(out.str());
  EXPECT_EQ(lines.at(1).substr(0, 14), "[  1/2] fast  ");
}

TEST_F(PoolWithSolverTest, ASolverThatCannotStartFailsItsRunsOnly) {
  Args args;
  args.jobs = 2;
  std::ostringstream out;
  const auto results =
      run_worker_pool({"a.txt", "b.txt", "c.txt"}, args, root_ / "missing", root_.path(), out);
  // A solver that cannot start is a result, not a pool error, so ok() holds and the output has one
  // announcement plus three progress lines.
  ASSERT_TRUE(results.ok());
  ASSERT_EQ(results.value().size(), 3u);
  for (const RunResult& run : results.value()) {
    EXPECT_EQ(run.error, "failed to start solver: No such file or directory (os error 2)");
  }
  EXPECT_EQ(lines_of(out.str()).size(), 4u);
}

}  // namespace
}  // namespace sorvik
