/*
 * Checks the rules that turn a solver's printed text into a SolverOutput, first with tables of
 * whole texts given to parse_solver_output, then with the same kind of text fed in pieces to an
 * OutputReader. The reader tests go through feed(), then finish() for both streams, then result(),
 * and expect what standard output, a line break and standard error would give when parsed as one
 * text. Timed pieces add a second result, the trajectory of improving pairs, which depends on when
 * bytes arrive. The last test ties both halves together: random bytes cut at random places must
 * give the reader the same answer as the parser.
 */
#include "benchmark/solver_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text.h"

namespace sorvik {
namespace {

using namespace std::string_literals;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Equality for distances as the tests need it. NaN equals NaN here, which plain == would deny and
// so fail the "Distance: nan" case. Infinities compare by sign, and -0.0 equals 0.0.
bool same_distance(const std::optional<double>& a, const std::optional<double>& b) {
  if (a.has_value() != b.has_value()) {
    return false;
  }
  return !a || (std::isnan(*a) ? std::isnan(*b) : *a == *b);
}

// Compares the five values read from the text and nothing else. The trajectory, the distance text
// and the solution are left out, so expected values can be built from five fields; tests that care
// about the others compare them separately.
bool same_output(const SolverOutput& a, const SolverOutput& b) {
  return a.vehicles == b.vehicles && same_distance(a.distance, b.distance) &&
         a.main_iters == b.main_iters && a.ges_runs == b.ges_runs &&
         a.ges_inner_iters == b.ges_inner_iters;
}

// An absent value prints as "-", so it cannot be mistaken for a zero in a failure message.
template <typename T>
std::string show(const std::optional<T>& value) {
  if (!value) {
    return "-";
  }
  std::ostringstream text;
  // Seventeen significant digits tell any two different doubles apart, so two values that compare
  // unequal also print differently. With the default six, 9007199254740992 and 9007199254740994
  // would look the same.
  text.precision(17);
  text << *value;
  return text.str();
}

// Prints the same five fields that same_output compares, so whatever made the comparison fail is
// visible in the message.
std::string show(const SolverOutput& output) {
  return "veh=" + show(output.vehicles) + " dist=" + show(output.distance) +
         " main=" + show(output.main_iters) + " runs=" + show(output.ges_runs) +
         " inner=" + show(output.ges_inner_iters);
}

// A macro, so that a failure is reported at the line of the test that uses it. Both arguments
// stand here twice; the second evaluation happens only when the comparison has failed and the
// message is built.
#define EXPECT_SAME_OUTPUT(actual, expected) \
  EXPECT_TRUE(same_output(actual, expected)) << show(actual) << "\n vs " << show(expected)

// Builds an expected value from the left, with absent for whatever is not given: output(7) has
// only vehicles, output({}, 2.5) only a distance. The parameters must keep the order of
// SolverOutput's leading members, because the braces below fill them by position; three of the
// five are the same type, so a swap would compile.
SolverOutput output(std::optional<std::int32_t> vehicles = {}, std::optional<double> distance = {},
                    std::optional<std::uint64_t> main_iters = {},
                    std::optional<std::uint64_t> ges_runs = {},
                    std::optional<std::uint64_t> ges_inner_iters = {}) {
  return SolverOutput{vehicles, distance, main_iters, ges_runs, ges_inner_iters};
}

struct ParseCase {
  std::string text;
  SolverOutput expected;
};

void check_cases(const std::vector<ParseCase>& cases) {
  for (const ParseCase& c : cases) {
    // PrintToString quotes the text and escapes its control characters and odd bytes, so that
    // cases differing only in a tab, a NUL or a \xFF can be told apart in the trace.
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_SAME_OUTPUT(parse_solver_output(c.text), c.expected);
  }
}

// The keyword has to open the raw line, in this exact case and with its colon; even leading blanks
// rule the line out. What follows is trimmed and must then be one whole 32-bit signed integer:
// 2147483648 is one past the maximum and reads as absent, not as a clamped or wrapped number.
TEST(ParseSolverOutput, VehiclesAtTheStartOfTheRawLine) {
  // Two spellings matter in this table. "\xC2\xA0" and "7" are separate literals because a hex
  // escape takes as many hex digits as follow and would swallow the 7. The s suffix on the NUL
  // case keeps the zero byte, which a conversion from a plain C string would drop together with
  // the reason for the case.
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
      {"Vehicles:\xC2\xA0"
       "7\xE3\x80\x80",
       output(7)},
      {"Vehicles: 7\xFF", output()},
      {"Vehicles: 7\0"s, output()},
      // A later line replaces an earlier one, a malformed one with "absent".
      {"Vehicles: 7\nVehicles: 8", output(8)},
      {"Vehicles: 7\nVehicles: 7.0", output()},
      {"Vehicles: 7\nVehicles: seven", output()},
      {"Vehicles: 7\nVehicles:", output()},
  });
}

// Out-of-range values are still values: 1e400 reads as infinity and 1e-400 as zero. A number that
// is only a prefix of the text is not accepted, so "1e", "1,5" and "infinit" are absent, as is
// hexadecimal. As with vehicles, a malformed later line clears an earlier distance.
TEST(ParseSolverOutput, DistanceReadsTheFloatingPointGrammar) {
  const SolverOutput none;
  auto distance = [](double value) { return output({}, value); };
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

// Digits and exponent have to be weighed together. A 1 with 1000 zeros is beyond any double and
// e-1000 is below any, yet the two together are exactly 1. A reader that keeps a fixed number of
// digits, or that judges the range from one part alone, fails here.
TEST(ParseSolverOutput, LongNumbersKeepTheirExactValue) {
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

// The keyword is " iterations in " with both its spaces, looked for in the trimmed line, and the
// count is the last token before it. So a second space before the keyword does no harm, but a tab
// in place of its leading space means there is no keyword. The count is an unsigned 64-bit number:
// a plus sign and leading zeros are accepted, a minus sign is not, even in "-0".
TEST(ParseSolverOutput, MainIterationsAreTheTokenBeforeTheKeyword) {
  auto iters = [](std::uint64_t value) { return output({}, {}, value); };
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

// The rest of the line is split at commas into name=value pairs, with white space around names and
// values ignored. Known names with a bad value become absent, while unknown names and parts
// without "=" change nothing, so "junk, other=5, runs" leaves an earlier runs=4 standing. Unlike
// Vehicles, this keyword may follow white space, U+2028 included, because the trimmed line is
// examined.
TEST(ParseSolverOutput, GesTotalPairs) {
  // Takes optionals rather than numbers, so that a value cleared by a malformed pair can be
  // written as std::nullopt next to one that was read.
  auto ges = [](std::optional<std::uint64_t> runs, std::optional<std::uint64_t> inner) {
    return SolverOutput{std::nullopt, std::nullopt, std::nullopt, runs, inner};
  };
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

// A carriage return before the line break, or at the end of the text, does not become part of the
// value, and a last line without a line break counts like the others. The rules do not exclude
// each other: in "Vehicles: 5 iterations in 3" the vehicles are malformed and therefore absent,
// while the same line still yields 5 main iterations.
TEST(ParseSolverOutput, LinesAndTheirEnds) {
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
  // The two texts must behave as if written one after the other. "Vehicles:" followed by " 7" on
  // the other stream is therefore two lines, a malformed count and a stray number, and not
  // "Vehicles: 7". A GES_TOTAL line on standard error touches only the names it mentions, so
  // runs=1 survives inner_iters=x.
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
      {"GES_TOTAL: runs=1, inner_iters=2\n",
       "GES_TOTAL: inner_iters=x\n",
       {std::nullopt, std::nullopt, std::nullopt, 1, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.out) + " / " + ::testing::PrintToString(c.err));
    OutputReader reader;
    reader.feed(OutputStream::kStandardOutput, c.out);
    reader.feed(OutputStream::kStandardError, c.err);
    // Ending a stream is what completes a last line that has no line break, such as "Vehicles: 7"
    // above. Both streams are ended before result() is asked for.
    reader.finish(OutputStream::kStandardOutput);
    reader.finish(OutputStream::kStandardError);
    EXPECT_SAME_OUTPUT(reader.result(), c.expected);
  }
}

TEST(OutputReader, CharactersSplitAcrossReads) {
  // U+00A0 and U+3000 are white space even when a read ends inside them.
  const std::vector<std::string> chunks = {"Vehicles:\xC2", "\xA0",    "7\xE3\x80", "\x80", "\n",
                                           "Dist",          "ance: 1", "2.5\r",     "\n"};
  // The cuts also fall inside the keyword, inside the number and between \r and \n. The expected
  // 12.5 can come about only if "1" and "2.5" are joined across two reads.
  OutputReader reader;
  for (const std::string& chunk : chunks) {
    reader.feed(OutputStream::kStandardOutput, chunk);
  }
  reader.finish(OutputStream::kStandardOutput);
  reader.finish(OutputStream::kStandardError);
  EXPECT_SAME_OUTPUT(reader.result(), output(7, 12.5));
}

TEST(OutputReader, LinesFarLongerThanAReadAreReadWhole) {
  // 16 MiB of padding between keyword and value, and a count behind 16 MiB of log, both fed
  // in pipe-sized reads; the lines in between are plain log that must not disturb them.
  const std::string padding(16 << 20, ' ');
  // About 33 MiB in three long stretches. The x line contains no keyword, and the y line has its
  // keyword only in its last few bytes, so the count is lost if the reader gives up on a line or
  // forgets its end.
  const std::string text = "Vehicles:" + padding + "7\n" + std::string(1 << 20, 'x') + "\n" +
                           std::string(16 << 20, 'y') + " 12345 iterations in 3 s\nDistance: 1.5";
  OutputReader reader;
  // The view lets substr hand out each piece without copying it, and substr shortens the last
  // piece to what is left. The final line has no line break and relies on finish().
  for (std::size_t at = 0; at < text.size(); at += 65536) {
    reader.feed(OutputStream::kStandardOutput, std::string_view(text).substr(at, 65536));
  }
  reader.finish(OutputStream::kStandardOutput);
  reader.finish(OutputStream::kStandardError);
  SolverOutput expected = output(7, 1.5);
  expected.main_iters = 12345;
  EXPECT_SAME_OUTPUT(reader.result(), expected);
}

// What a stream sends at one moment.
struct Timed {
  OutputStream stream;
  // The time handed to feed() with the bytes. The tests expect it back as the t of a point taken
  // from a line that these bytes complete.
  double seconds;
  // May start or stop anywhere in a line, so one line can be spread over several entries.
  std::string bytes;
};

// Feeds the pieces in the order of the list, whatever their times say, and ends both streams
// afterwards. finish() is given no time, so a last line without a line break can be dated only by
// bytes that were fed before.
SolverOutput read_timed(const std::vector<Timed>& pieces, ReadRoutes routes = ReadRoutes::kNo) {
  OutputReader reader(routes);
  for (const Timed& piece : pieces) {
    reader.feed(piece.stream, piece.bytes, piece.seconds);
  }
  reader.finish(OutputStream::kStandardOutput);
  reader.finish(OutputStream::kStandardError);
  return reader.result();
}

std::string show(const std::vector<TrajectoryPoint>& points) {
  std::string text;
  for (const TrajectoryPoint& point : points) {
    // Going through the optional overload gives t and the distance 17 digits; std::to_string would
    // cut them to six decimals and could hide the difference being reported.
    text += "(" + show(std::optional<double>(point.t)) + ", " + std::to_string(point.vehicles) +
            ", " + show(std::optional<double>(point.distance)) + ") ";
  }
  return text;
}

constexpr OutputStream kOut = OutputStream::kStandardOutput;
constexpr OutputStream kErr = OutputStream::kStandardError;

// A Distance line takes a point when vehicles are known too. Fewer vehicles win first, then the
// shorter distance, so 11 vehicles at 950 improve on 12 at 900. A pair that does not improve stays
// only if it is the final result: 940 after 930 closes the first case, while 990 in the second
// disappears once 900 follows.
TEST(OutputReader, TakesAPointOfThePairAtEachDistanceLine) {
  // In the case where standard error wins, 11 and 900 at second 2 are worse than 10 and 800 but
  // are the result, so they close the trajectory. What standard output prints at second 3 is
  // overridden and adds no point.
  const struct {
    const char* label;
    std::vector<Timed> pieces;
    std::vector<TrajectoryPoint> expected;
  } cases[] = {
      {"improving pairs, then a worse one, which is the result",
       {{kOut, 0.5, "Vehicles: 12\nDistance: 900\n"},
        {kOut, 1.0, "Vehicles: 11\nDistance: 950\n"},
        {kOut, 1.5, "Vehicles: 11\nDistance: 930\nlog\n"},
        {kOut, 2.0, "Distance: 940\n"}},
       {{0.5, 12, 900}, {1.0, 11, 950}, {1.5, 11, 930}, {2.0, 11, 940}}},
      {"a worse pair between improvements is dropped",
       {{kOut, 1, "Vehicles: 11\nDistance: 950\n"},
        {kOut, 2, "Distance: 990\n"},
        {kOut, 3, "Distance: 900\n"}},
       {{1, 11, 950}, {3, 11, 900}}},
      {"vehicles alone take no point", {{kOut, 1, "Vehicles: 10\n"}}, {}},
      {"a distance before any vehicles takes none; the result closes the trajectory",
       {{kOut, 1, "Distance: 5\n"}, {kOut, 2, "Vehicles: 3\n"}},
       {{2, 3, 5}}},
      {"vehicles changed after the last distance",
       {{kOut, 1, "Vehicles: 4\nDistance: 5\n"}, {kOut, 2, "Vehicles: 3\n"}},
       {{1, 4, 5}, {2, 3, 5}}},
      {"a pair printed again has held since it was first printed",
       {{kOut, 1, "Vehicles: 10\nDistance: 800\n"},
        {kOut, 2, "Vehicles: 10\nDistance: 800\n"},
        {kOut, 3, "Vehicles: 10\nDistance: 800\n"}},
       {{1, 10, 800}}},
      {"a malformed distance unsets the pair",
       {{kOut, 1, "Vehicles: 10\nDistance: 800\n"}, {kOut, 2, "Distance: soon\n"}},
       {{1, 10, 800}}},
      {"the last line, without its line break, at the time of its stream's last bytes",
       {{kOut, 4, "Vehicles: 5\nDist"}, {kErr, 6, "log\n"}, {kOut, 5, "ance: 7"}},
       {{5, 5, 7}}},
      {"the pair as it stands: standard error's values win",
       {{kOut, 1, "Vehicles: 10\nDistance: 800\n"},
        {kErr, 2, "Vehicles: 11\nDistance: 900\n"},
        {kOut, 3, "Vehicles: 9\nDistance: 700\n"}},
       {{1, 10, 800}, {2, 11, 900}}},
      {"standard error's distance with standard output's vehicles",
       {{kOut, 1, "Vehicles: 10\n"}, {kErr, 2, "Distance: 800\n"}},
       {{2, 10, 800}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const SolverOutput output = read_timed(c.pieces);
    // Times and distances are compared exactly. That works because the expected ones are the very
    // literals that were fed in or printed, with no arithmetic in between.
    const auto same = [](const TrajectoryPoint& a, const TrajectoryPoint& b) {
      return a.t == b.t && a.vehicles == b.vehicles && a.distance == b.distance;
    };
    // With both end iterators given, std::equal also compares the lengths, so a missing or surplus
    // point fails instead of being read past the end.
    EXPECT_TRUE(std::equal(output.trajectory.begin(), output.trajectory.end(), c.expected.begin(),
                           c.expected.end(), same))
        << show(output.trajectory) << "\n vs " << show(c.expected);
    // The last point is the result, whenever there is one.
    if (output.vehicles && output.distance) {
      // Has to be an ASSERT: back() on an empty vector is undefined, so the test must stop here if
      // there is no point.
      ASSERT_FALSE(output.trajectory.empty());
      EXPECT_EQ(output.trajectory.back().vehicles, *output.vehicles);
      EXPECT_EQ(output.trajectory.back().distance, *output.distance);
    }
  }
}

// Distances fall by one from 5000, so each pair improves on the one before, and 500 more are
// printed than the bound allows. Those within the bound stay, the following 499 are dropped, and
// the last is kept as the result, which makes the bound plus one.
TEST(OutputReader, KeepsTheFirstImprovementsUpToItsBoundAndTheLastPair) {
  std::vector<Timed> pieces;
  const std::size_t printed = kTrajectoryImprovements + 500;
  for (std::size_t i = 0; i < printed; ++i) {
    // The index is unsigned, so 5000 - i is right only while i stays at or below 5000. Raising
    // kTrajectoryImprovements above 4501 would need a larger starting distance.
    pieces.push_back({kOut, static_cast<double>(i),
                      "Vehicles: 10\nDistance: " + std::to_string(5000 - i) + "\n"});
  }
  const SolverOutput output = read_timed(pieces);
  ASSERT_EQ(output.trajectory.size(), kTrajectoryImprovements + 1);
  // Piece i was sent at second i, so the time of a point tells which printed pair it came from.
  EXPECT_EQ(output.trajectory[kTrajectoryImprovements - 1].t, kTrajectoryImprovements - 1.0);
  EXPECT_EQ(output.trajectory.back().t, printed - 1.0);
  EXPECT_EQ(output.trajectory.back().distance, 5000.0 - static_cast<double>(printed - 1));
}

TEST(OutputReader, KeepsTheDistanceAsPrintedAndTheRoutesWhenAsked) {
  const std::vector<Timed> pieces = {
      {kOut, 1, "Vehicles: 2\nDistance:  8.2894e2 \r\nRoute 1: 1 2\nRou"},
      {kOut, 2, "te 2 : 3 4\n"},
  };
  // The text is kept in the solver's own notation, without the blanks and the carriage return
  // around it. The second route is cut in the middle of its keyword and has a space before its
  // colon, and must be read all the same.
  const SolverOutput output = read_timed(pieces, ReadRoutes::kYes);
  EXPECT_EQ(output.distance_text, "8.2894e2");
  ASSERT_TRUE(output.solution);
  EXPECT_EQ(output.solution->routes, (Routes{{1, 2}, {3, 4}}));
  EXPECT_EQ(read_timed(pieces).solution, std::nullopt) << "routes are read only when asked";

  // The text follows the same precedence as the number: standard error's 829 stays, although
  // standard output prints a newer distance afterwards. A malformed distance leaves no text
  // either.
  const SolverOutput later = read_timed({{kOut, 1, "Distance: 828.94\n"},
                                         {kErr, 2, "Distance: 829\n"},
                                         {kOut, 3, "Distance: 828.9369\n"}});
  EXPECT_EQ(later.distance_text, "829");
  EXPECT_EQ(read_timed({{kOut, 1, "Distance: x\n"}}).distance_text, std::nullopt);
}

// Random solver output made of the pieces the rules care about, and of bytes that test the
// decoding: invalid sequences, sequences cut short, NUL, multi-byte white space.
class OutputGenerator {
 public:
  // A fixed seed gives the same texts and cuts on each run with the same standard library, so a
  // failing round can be repeated.
  explicit OutputGenerator(unsigned seed) : random_(seed) {}

  std::string stream() {
    std::string text;
    const int lines = pick(0, 6);
    for (int i = 0; i < lines; ++i) {
      text += line();
      // Lines are always separated, but the last one gets its line break in only two of three
      // draws, so that unterminated endings are common. One break in four is \r\n.
      if (i + 1 < lines || pick(0, 2) > 0) {
        text += pick(0, 3) == 0 ? "\r\n" : "\n";
      }
    }
    return text;
  }

  // Cuts two streams into chunks of random sizes and feeds them interleaved at random.
  SolverOutput read_in_chunks(const std::string& out, const std::string& err,
                              ReadRoutes routes = ReadRoutes::kNo) {
    OutputReader reader(routes);
    const std::string* texts[2] = {&out, &err};
    std::size_t positions[2] = {0, 0};
    bool finished[2] = {false, false};
    while (!finished[0] || !finished[1]) {
      // Once one stream is finished, only the other can be chosen; the loop condition rules out
      // that both are.
      const int stream = finished[0] ? 1 : finished[1] ? 0 : pick(0, 1);
      const std::string& text = *texts[stream];
      // The index doubles as the enumerator, so OutputStream's value 0 has to be standard output
      // and 1 standard error, in the order of texts.
      const auto which = static_cast<OutputStream>(stream);
      // Each stream is finished exactly once, and possibly long before the other has sent its last
      // bytes, so the order of the two endings is random as well. An empty text is finished
      // without any feed.
      if (positions[stream] == text.size()) {
        reader.finish(which);
        finished[stream] = true;
        continue;
      }
      const std::size_t left = text.size() - positions[stream];
      // One draw in four gives 0 to 2 bytes, which splits multi-byte characters and tries empty
      // reads; the others give 1 to 40. The size is limited to what is left, and a zero-sized
      // chunk merely leaves the position for another turn.
      const std::size_t size =
          std::min<std::size_t>(left, pick(0, 3) == 0 ? pick(0, 2) : pick(1, 40));
      reader.feed(which, std::string_view(text).substr(positions[stream], size));
      positions[stream] += size;
    }
    return reader.result();
  }

 private:
  std::string line() {
    static const char* const kHeads[] = {"Vehicles:",
                                         "Distance:",
                                         "GES_TOTAL:",
                                         " GES_TOTAL:",
                                         "\xC2\x85GES_TOTAL:",
                                         "  Vehicles:",
                                         " iterations in ",
                                         "Route 1:",
                                         "Route 2 :",
                                         "Route\u00A03:",
                                         "Route 0:",
                                         "",
                                         "",
                                         "x "};
    // Pieces are joined without separators, so they also form things not listed: "\xE3\x80"
    // followed by "\x80" is a complete U+3000. 2147483648 and 18446744073709551616 lie one past
    // the largest vehicles and iteration counts.
    static const char* const kPieces[] = {" ",
                                          "  ",
                                          "\t",
                                          "\r",
                                          "\xC2\xA0",
                                          "\xE2\x80\xA8",
                                          "\xE3\x80\x80",
                                          "\xE1\x9A\x80",
                                          "\xE2\x81\x9F",
                                          "\xC2\x85",
                                          " iterations in ",
                                          " iterations in",
                                          "iterations",
                                          " in ",
                                          "runs",
                                          "inner_iters",
                                          "=",
                                          ",",
                                          "0",
                                          "7",
                                          "12",
                                          "+",
                                          "-",
                                          ".",
                                          "e",
                                          "E",
                                          "1e3",
                                          "inf",
                                          "Infinity",
                                          "nan",
                                          "0x10",
                                          "2147483648",
                                          "18446744073709551615",
                                          "18446744073709551616",
                                          "word",
                                          "\xFF",
                                          "\xC2",
                                          "\xE3\x80",
                                          "\xC3\xA9",
                                          "\xEF\xBF\xBD",
                                          "\x80"};
    std::string text = kHeads[pick(0, std::size(kHeads) - 1)];
    const int pieces = pick(0, 8);
    for (int i = 0; i < pieces; ++i) {
      if (pick(0, 30) == 0) {
        // Now and then a run of 700 to 1200 zeros, nines or spaces, which is far longer than one
        // chunk and so has to be carried across many reads.
        text += std::string(static_cast<std::size_t>(pick(700, 1200)), "0 9"[pick(0, 2)]);
      } else if (pick(0, 40) == 0) {
        // A NUL cannot come from kPieces, whose entries are C strings and end at their first zero
        // byte.
        text.push_back('\0');
      } else {
        text += kPieces[pick(0, std::size(kPieces) - 1)];
      }
    }
    return text;
  }

  // Both ends are included, which is why callers that index an array pass its size minus one.
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  int pick(int low, std::size_t high) { return pick(low, static_cast<int>(high)); }

  // Shared by the texts and the cuts. Any extra or reordered draw changes all that follow, and
  // with them the cases a given seed stands for.
  std::mt19937 random_;
};

// Covers what same_output leaves out: the routes, the text of the distance and the end of the
// trajectory.
bool same_solution(const SolverOutput& a, const SolverOutput& b) {
  const bool same_routes = a.solution.has_value() == b.solution.has_value() &&
                           (!a.solution || (a.solution->routes == b.solution->routes &&
                                            a.solution->numbers == b.solution->numbers &&
                                            a.solution->fault == b.solution->fault));
  // How the two streams interleaved shapes the trajectory, but with a result it ends there.
  const auto last_pair = [](const SolverOutput& output) {
    return output.trajectory.empty()
               ? std::optional<std::pair<std::int32_t, double>>()
               : std::pair(output.trajectory.back().vehicles, output.trajectory.back().distance);
  };
  // Without a complete result the ends are not compared, because a point taken before a malformed
  // line unset the pair may exist in one interleaving and not in another. With a result both
  // trajectories must end in it, and same_distance lets a NaN match.
  const bool same_end =
      !a.vehicles || !a.distance ||
      (last_pair(a) && last_pair(b) && last_pair(a)->first == last_pair(b)->first &&
       same_distance(last_pair(a)->second, last_pair(b)->second));
  return same_routes && same_end && a.distance_text == b.distance_text;
}

TEST(OutputReader, ReadingInChunksEqualsParsingTheWholeText) {
  OutputGenerator generator(20240611);
  for (int round = 0; round < 3000; ++round) {
    const std::string out = generator.stream();
    const std::string err = generator.stream();
    // Each stream is decoded by itself and the texts are joined with the line break the reader is
    // expected to imply. The reader gets the raw bytes instead, so its own decoding is put to the
    // test as well.
    const std::string joined = utf8_lossy(out) + "\n" + utf8_lossy(err);
    SCOPED_TRACE(::testing::PrintToString(out) + " / " + ::testing::PrintToString(err));
    EXPECT_SAME_OUTPUT(generator.read_in_chunks(out, err), parse_solver_output(joined));
    // A second, independently drawn set of cuts of the same texts, this time with routes read on
    // both sides.
    EXPECT_TRUE(same_solution(generator.read_in_chunks(out, err, ReadRoutes::kYes),
                              parse_solver_output(joined, ReadRoutes::kYes)));
    // EXPECT does not stop the test, so without this one fault could repeat its message for
    // thousands of rounds.
    if (HasFailure()) {
      break;
    }
  }
}

}  // namespace
}  // namespace sorvik
