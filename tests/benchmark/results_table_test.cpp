/*
 * Checks the report printed after a batch: the table of runs, the summary below it and the median
 * it uses. Runs go through classify_run, which compares them with the best known values in a
 * BksMap; print_table prints the rows and returns a ReportTally; print_summary takes that tally
 * together with the runs. Small builders make the runs and tallies, so a case states just the
 * values that matter to it. Most expectations are whole texts, so a change of width, rounding or
 * blank lines shows up here.
 */
#include "benchmark/results_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace sorvik {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();

// Leaves the iteration counters unset; with_counts adds them where a case needs them.
RunResult run_of(std::string name, std::optional<std::int32_t> vehicles,
                 std::optional<double> distance, double runtime_s,
                 std::optional<std::string> error) {
  RunResult run;
  run.name = std::move(name);
  run.vehicles = vehicles;
  run.distance = distance;
  run.runtime_s = runtime_s;
  run.error = std::move(error);
  return run;
}

RunResult succeeded(std::string name, std::int32_t vehicles, double distance,
                    double runtime_s = 1.0) {
  return run_of(std::move(name), vehicles, distance, runtime_s, std::nullopt);
}

// A typical failure has no vehicles and no distance. A failed run that did report numbers is built
// with run_of.
RunResult failed(std::string name, std::string error, double runtime_s = 1.0) {
  return run_of(std::move(name), std::nullopt, std::nullopt, runtime_s, std::move(error));
}

// The enumerator's value is the index into counts, so the order of Status must match the order
// better, equal, worse, no_bks, failed used by the StatusCounts literals below.
std::uint64_t count(const ReportTally& tally, Status status) {
  return tally.counts[static_cast<std::size_t>(status)];
}

TEST(ReportTally, CountsEveryStatusAndKeepsGapsOfComparedRuns) {
  const BksMap bks = {{"lc101", {10, 828.94}}};
  ReportTally tally;
  EXPECT_EQ(tally.counts, (StatusCounts{0, 0, 0, 0, 0}));
  // Against 10 vehicles and 828.94, a run with 9 vehicles is better even at distance 900, because
  // vehicles count first. lr101 has no entry in the map. The failed lc101 has one, yet it counts
  // as failed and adds no gap, which leaves two gaps for four runs.
  for (const RunResult& run : {succeeded("lc101", 9, 900.0), succeeded("lc101", 10, 828.94),
                               succeeded("lr101", 1, 1.0), failed("lc101", "boom")}) {
    tally.add(classify_run(run, bks));
  }
  EXPECT_EQ(count(tally, Status::kBetter), 1u);
  EXPECT_EQ(count(tally, Status::kEqual), 1u);
  EXPECT_EQ(count(tally, Status::kWorse), 0u);
  EXPECT_EQ(count(tally, Status::kNoBks), 1u);
  EXPECT_EQ(count(tally, Status::kFailed), 1u);
  EXPECT_EQ(tally.vehicle_gaps, (std::vector<double>{-1.0, 0.0}));
  // Fatal, because the next checks index into the vector.
  ASSERT_EQ(tally.distance_gaps.size(), 2u);
  // (900 - 828.94) / 828.94 is about 8.57 percent. The quotient is not exact, hence the tolerance;
  // the gap of an identical distance is exactly 0.
  EXPECT_NEAR(tally.distance_gaps[0], 8.5723937, 1e-6);
  EXPECT_EQ(tally.distance_gaps[1], 0.0);
}

// Gives one judgement per run at the same index, which is how print_table receives the two lists.
std::vector<RunJudgement> judged(const std::vector<RunResult>& results, const BksMap& bks) {
  std::vector<RunJudgement> judgements;
  for (const RunResult& run : results) {
    judgements.push_back(classify_run(run, bks));
  }
  return judgements;
}

// Pass a tally to receive what print_table returned; leave it out when just the text matters.
std::string table_of(const std::vector<RunResult>& results, const BksMap& bks,
                     ReportTally* tally = nullptr) {
  std::ostringstream out;
  ReportTally result = print_table(results, judged(results, bks), out);
  if (tally != nullptr) {
    *tally = result;
  }
  return out.str();
}

TEST(PrintTable, SortsByKeyAndShowsDashesForMissingValues) {
  const BksMap bks = {{"lc101", {10, 828.94}}, {"lr101", {19, 650.5}}};
  // Names sort without regard to case, and '0' comes before '_', so LC1_8_1 lands between lc101
  // and lr101. For lr101 the vehicles are equal and 652.1 is 1.6 above 650.5, about 0.25 percent,
  // so it is worse.
  const std::vector<RunResult> results = {
      succeeded("lr101", 19, 652.1, 15.0),
      failed("LC1_8_1", "solver exited with code 1", 0.44),
      succeeded("lc101", 10, 828.94, 12.34),
  };
  EXPECT_EQ(table_of(results, bks),
            "\n"
            "Instance | Group | Time(s) | Veh | Dist   | BKS(V/D)  | dVeh | dDist% | Status\n"
            "---------+-------+---------+-----+--------+-----------+------+--------+-------\n"
            "lc101    | LC    | 12.3    | 10  | 828.94 | 10/828.94 | +0   | +0.00% | EQUAL \n"
            "LC1_8_1  | LC1   | 0.4     | -   | -      | -         | -    | -      | FAILED\n"
            "lr101    | LR    | 15.0    | 19  | 652.10 | 19/650.50 | +0   | +0.25% | WORSE \n");
}

TEST(PrintTable, WidensColumnsToTheirLongestCell) {
  const BksMap bks = {{"lc101", {10, 828.94}},
                      {"lc102", {10, 828.94}},
                      {"lc1_8_1", {50, 1000.0}},
                      {"lr101", {19, 650.5}}};
  // Has both numbers and an entry in the map, but also an error. The row shows its vehicles and
  // distance, while the BKS and gap cells stay dashes.
  const RunResult failed_with_numbers =
      run_of("LC1_8_1", 10, 830.5, 0.44, "solver exited with code 1");
  // Several rows sit on an edge. LC102 finds the map entry written in lower case. lc102 is shorter
  // than the best distance by 0.0000005, which still counts as equal but prints as -0.00%. The
  // time 1.25 is a tie and rounds to the even 1.2, and 123456.7 is wider than its header.
  const std::vector<RunResult> results = {
      succeeded("LRC2_10_5_long_name1", 12, 1234.5, 1.25),
      succeeded("lr101", 19, 652.1, 15.0),
      succeeded("LC102", 9, 900.0, 3.0),
      failed_with_numbers,
      succeeded("lc\xC3\xA9\xC3\xA9_1", 7, 1.0, 123456.7),
      // Same key as LC102, arrived later: stays after it.
      succeeded("lc102", 10, 828.9399995, 2.0),
      succeeded("lc101", 10, 828.94, 12.34),
  };
  ReportTally tally;
  // Widths count bytes, so the group "LC\xC3\xA9\xC3\xA9" (four characters, six bytes) makes the
  // column six wide, and every cell is padded to six characters. "lc\xC3\xA9" sorts after every
  // ASCII key of the same prefix: bytes compare unsigned.
  EXPECT_EQ(table_of(results, bks, &tally),
            "\n"
            "Instance             | Group  | Time(s)  | Veh | Dist    | BKS(V/D)  | dVeh | dDist% "
            "| Status\n"
            "---------------------+--------+----------+-----+---------+-----------+------+--------+"
            "-------\n"
            "lc101                | LC     | 12.3     | 10  | 828.94  | 10/828.94 | +0   | +0.00% "
            "| EQUAL \n"
            "LC102                | LC     | 3.0      | 9   | 900.00  | 10/828.94 | -1   | +8.57% "
            "| BETTER\n"
            "lc102                | LC     | 2.0      | 10  | 828.94  | 10/828.94 | +0   | -0.00% "
            "| EQUAL \n"
            "LC1_8_1              | LC1    | 0.4      | 10  | 830.50  | -         | -    | -      "
            "| FAILED\n"
            "lc\xC3\xA9\xC3\xA9_1               | LC\xC3\xA9\xC3\xA9   | 123456.7 | 7   | 1.00    "
            "| -         | -    | -      | NO_BKS\n"
            "lr101                | LR     | 15.0     | 19  | 652.10  | 19/650.50 | +0   | +0.25% "
            "| WORSE \n"
            "LRC2_10_5_long_name1 | LRC2   | 1.2      | 12  | 1234.50 | -         | -    | -      "
            "| NO_BKS\n");
  // Better is LC102, equal are lc101 and lc102, worse is lr101; the two names absent from the map
  // have no BKS, and LC1_8_1 failed.
  EXPECT_EQ(tally.counts, (StatusCounts{1, 2, 1, 2, 1}));
  // Gaps in table order, not arrival order.
  EXPECT_EQ(tally.vehicle_gaps, (std::vector<double>{0.0, -1.0, 0.0, 0.0}));
}

// The Instance and Time(s) cells of every row below the header and separator lines.
std::vector<std::pair<std::string, std::string>> names_and_times(const std::string& table) {
  std::vector<std::pair<std::string, std::string>> rows;
  std::istringstream lines(table);
  std::string line;
  for (int line_number = 0; std::getline(lines, line); ++line_number) {
    // The table starts with an empty line, then the header and the separator, so rows begin at
    // index 3.
    if (line_number >= 3) {
      // Skips two separators of three characters each to reach the third cell. With an Instance
      // column of 8 and a Group column of 5, the time starts at 8 + 3 + 5 + 3 = 19.
      const std::size_t time = line.find(" | ", line.find(" | ") + 3) + 3;
      // Both cells are cut at the first space, which is where the padding starts, so this works
      // for names without spaces.
      rows.emplace_back(line.substr(0, line.find(' ')),
                        line.substr(time, line.find(' ', time) - time));
    }
  }
  return rows;
}

TEST(PrintTable, EqualKeysKeepTheirArrivalOrderInALongList) {
  // Enough rows that an unstable sort would reorder equal keys.
  const std::string names[] = {"lc2", "LC1", "lc1", "Lc2", "lC1", "LC2"};
  std::vector<RunResult> results;
  // The index doubles as the run time, so each row carries its arrival number into the table and
  // can be recognised there.
  for (int i = 0; i < 60; ++i) {
    results.push_back(succeeded(names[i % 6], 1, 1.0, i));
  }
  std::vector<std::pair<std::string, std::string>> expected;
  // Folded to lower case, the six spellings give just two keys, lc1 and lc2, with 30 rows each.
  // Expected are all rows of lc1 in arrival order, 1, 2, 4, 7, 8 and so on, and then those of lc2,
  // starting with 0, 3, 5.
  for (int key : {1, 2}) {
    for (int i = 0; i < 60; ++i) {
      // The last character of a name is its digit, which tells the two keys apart.
      if (names[i % 6].back() == '0' + key) {
        expected.emplace_back(names[i % 6], std::to_string(i) + ".0");
      }
    }
  }
  EXPECT_EQ(names_and_times(table_of(results, BksMap{})), expected);
}

TEST(PrintTable, InfinitiesAndNotANumberInCells) {
  // A best distance of 0 makes the gap of lc0 a division by zero, shown as +inf%. NaN is shown
  // without a sign, and with equal vehicles it counts as worse. lc2 has no entry, so its infinite
  // distance yields no gap at all.
  const BksMap bks = {{"lc0", {10, 0.0}}, {"lc1", {10, 5.0}}};
  const std::vector<RunResult> results = {
      succeeded("lc0", 10, 5.0, 1.0),
      succeeded("lc1", 10, kNaN, 1.0),
      succeeded("lc2", -3, -kInf, 1.0),
  };
  EXPECT_EQ(table_of(results, bks),
            "\n"
            "Instance | Group | Time(s) | Veh | Dist | BKS(V/D) | dVeh | dDist% | Status\n"
            "---------+-------+---------+-----+------+----------+------+--------+-------\n"
            "lc0      | LC    | 1.0     | 10  | 5.00 | 10/0.00  | +0   | +inf%  | WORSE \n"
            "lc1      | LC    | 1.0     | 10  | NaN  | 10/5.00  | +0   | NaN%   | WORSE \n"
            "lc2      | LC    | 1.0     | -3  | -inf | -        | -    | -      | NO_BKS\n");
}

TEST(PrintTable, NoResultsGiveHeaderAndSeparatorOnly) {
  // The map has an entry, but without runs it adds neither a row nor a width.
  ReportTally tally;
  // The header widths alone: 51 dashes and 8 joints make a 75-character separator.
  EXPECT_EQ(table_of({}, BksMap{{"lc101", {10, 828.94}}}, &tally),
            "\n"
            "Instance | Group | Time(s) | Veh | Dist | BKS(V/D) | dVeh | dDist% | Status\n"
            "---------+-------+---------+-----+------+----------+------+--------+-------\n");
  EXPECT_EQ(tally.counts, (StatusCounts{0, 0, 0, 0, 0}));
  EXPECT_TRUE(tally.vehicle_gaps.empty());
  EXPECT_TRUE(tally.distance_gaps.empty());
}

// The tally is passed in and not computed from the runs, so a case can set gaps that its runs
// would not produce.
std::string summary_of(const std::vector<RunResult>& results, const ReportTally& tally) {
  std::ostringstream out;
  print_summary(results, tally, out);
  return out.str();
}

// The counters come in the order inner, runs, main iterations. Pass nullopt for one the run did
// not report, which differs from reporting 0.
RunResult with_counts(RunResult run, std::optional<std::uint64_t> inner,
                      std::optional<std::uint64_t> runs, std::optional<std::uint64_t> main_iters) {
  run.ges_inner_iters = inner;
  run.ges_runs = runs;
  run.main_iters = main_iters;
  return run;
}

// The counts are in the order better, equal, worse, no_bks, failed. Without gaps the summary has
// no aggregate block.
ReportTally tally_of(StatusCounts counts, std::vector<double> vehicle_gaps = {},
                     std::vector<double> distance_gaps = {}) {
  ReportTally tally;
  tally.counts = counts;
  tally.vehicle_gaps = std::move(vehicle_gaps);
  tally.distance_gaps = std::move(distance_gaps);
  return tally;
}

TEST(PrintSummary, PrintsOnlyTheBlocksThatHaveSomethingToSay) {
  struct Case {
    const char* label;
    std::vector<RunResult> results;
    ReportTally tally;
    std::string expected;
  };
  // Each mean is taken over the successful runs that report the value, and the quotients divide
  // those means. With inner counts 100 and 300, main iterations 10 and 30 and a mean time of 2 s,
  // the mean inner count 200 gives 200 / 2 = 100 per second and 200 / 20 = 10 per main iteration;
  // the mean of runs is 4, from the single run that has it. In the last case the failed run's 100
  // s and 1000000 iterations are ignored: 10 / 3 gives 3.3.
  const Case cases[] = {
      {"no results",
       {},
       tally_of({0, 0, 0, 0, 0}),
       "\nSummary: total=0, better=0, equal=0, worse=0, no_bks=0, failed=0\n"},
      {"odd count: the middle value",
       {succeeded("a", 1, 1.0, 4.0), succeeded("b", 1, 1.0, 1.0), succeeded("c", 1, 1.0, 2.0)},
       tally_of({0, 0, 0, 3, 0}),
       "\nSummary: total=3, better=0, equal=0, worse=0, no_bks=3, failed=0\n"
       "Runtime: avg=2.3s, median=2.0s, max=4.0s\n"},
      {"even count: the mean of the middle two",
       {succeeded("a", 1, 1.0, 9.0), succeeded("b", 1, 1.0, 1.0), succeeded("c", 1, 1.0, 4.0),
        succeeded("d", 1, 1.0, 2.0)},
       tally_of({0, 0, 0, 4, 0}),
       "\nSummary: total=4, better=0, equal=0, worse=0, no_bks=4, failed=0\n"
       "Runtime: avg=4.0s, median=3.0s, max=9.0s\n"},
      {"quotients of means over their own runs",
       {with_counts(succeeded("a", 1, 1.0, 2.0), 100, 4, 10),
        with_counts(succeeded("b", 1, 1.0, 2.0), 300, std::nullopt, 30)},
       tally_of({0, 0, 0, 2, 0}),
       "\nSummary: total=2, better=0, equal=0, worse=0, no_bks=2, failed=0\n"
       "Runtime: avg=2.0s, median=2.0s, max=2.0s\n"
       "GES iters: avg_inner=200, avg_runs=4.0, avg_inner/s=100.0, avg_inner/main_iter=10.0\n"},
      // A run without an inner count still counts in the mean time: 300 / 1.5.
      {"inner count on some runs only",
       {with_counts(succeeded("a", 1, 1.0, 1.0), 300, std::nullopt, std::nullopt),
        with_counts(succeeded("b", 1, 1.0, 2.0), std::nullopt, 8, 1000)},
       tally_of({0, 0, 0, 2, 0}),
       "\nSummary: total=2, better=0, equal=0, worse=0, no_bks=2, failed=0\n"
       "Runtime: avg=1.5s, median=1.5s, max=2.0s\n"
       "GES iters: avg_inner=300, avg_runs=8.0, avg_inner/s=200.0, avg_inner/main_iter=0.3\n"},
      // Nothing to divide by: the quotients are 0; 2.5 rounds to even.
      {"no runs, no main iterations, zero time",
       {with_counts(succeeded("a", 1, 1.0, 0.0), 2, std::nullopt, std::nullopt),
        with_counts(succeeded("b", 1, 1.0, 0.0), 3, std::nullopt, 0)},
       tally_of({0, 0, 0, 2, 0}),
       "\nSummary: total=2, better=0, equal=0, worse=0, no_bks=2, failed=0\n"
       "Runtime: avg=0.0s, median=0.0s, max=0.0s\n"
       "GES iters: avg_inner=2, avg_runs=0.0, avg_inner/s=0.0, avg_inner/main_iter=0.0\n"},
      {"counters but no inner count: no GES line",
       {with_counts(succeeded("a", 1, 1.0, 1.0), std::nullopt, 3, 40)},
       tally_of({0, 0, 0, 1, 0}),
       "\nSummary: total=1, better=0, equal=0, worse=0, no_bks=1, failed=0\n"
       "Runtime: avg=1.0s, median=1.0s, max=1.0s\n"},
      {"aggregate of the compared runs",
       {succeeded("lc101", 10, 828.94, 1.0), succeeded("lc102", 9, 900.0, 3.0)},
       tally_of({1, 1, 0, 0, 0}, {0.0, -1.0}, {0.25, 8.57}),
       "\nSummary: total=2, better=1, equal=1, worse=0, no_bks=0, failed=0\n"
       "Runtime: avg=2.0s, median=2.0s, max=3.0s\n"
       "\n"
       "Overall BKS aggregate: compared=2, avg_dVeh=-0.50, avg_dDist=+4.41%\n"},
      {"a negative mean that rounds to zero keeps its sign",
       {succeeded("lc101", 10, 828.94, 1.0)},
       tally_of({0, 1, 0, 0, 0}, {0.0}, {-0.001}),
       "\nSummary: total=1, better=0, equal=1, worse=0, no_bks=0, failed=0\n"
       "Runtime: avg=1.0s, median=1.0s, max=1.0s\n"
       "\n"
       "Overall BKS aggregate: compared=1, avg_dVeh=+0.00, avg_dDist=-0.00%\n"},
      {"all failed: failures right after the counts, in arrival order",
       {with_counts(failed("lr101", "solver exited with code -1", 5.0), 100, 1, 1),
        failed("lc101", "failed to start solver: Permission denied (os error 13)")},
       tally_of({0, 0, 0, 0, 2}),
       "\nSummary: total=2, better=0, equal=0, worse=0, no_bks=0, failed=2\n"
       "\n"
       "Failures:\n"
       "  - lr101: solver exited with code -1\n"
       "  - lc101: failed to start solver: Permission denied (os error 13)\n"},
      // Failed runs stay out of every statistic, their times and counters included.
      {"every block",
       {with_counts(succeeded("lc101", 10, 828.94, 2.0), 10, 1, 5),
        with_counts(
            failed("LC1_8_1", "failed to parse Vehicles/Distance from solver output", 100.0),
            1000000, 9, 1),
        succeeded("x", 1, 1.0, 4.0)},
       tally_of({0, 1, 0, 1, 1}, {0.0}, {0.0}),
       "\nSummary: total=3, better=0, equal=1, worse=0, no_bks=1, failed=1\n"
       "Runtime: avg=3.0s, median=3.0s, max=4.0s\n"
       "GES iters: avg_inner=10, avg_runs=1.0, avg_inner/s=3.3, avg_inner/main_iter=2.0\n"
       "\n"
       "Overall BKS aggregate: compared=1, avg_dVeh=+0.00, avg_dDist=+0.00%\n"
       "\n"
       "Failures:\n"
       "  - LC1_8_1: failed to parse Vehicles/Distance from solver output\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(summary_of(c.results, c.tally), c.expected);
  }
}

TEST(PrintSummary, FollowsTheTableOfTheSameRuns) {
  const BksMap bks = {{"lc101", {10, 828.94}}, {"lr101", {19, 650.5}}};
  const std::vector<RunResult> results = {
      succeeded("lr101", 19, 652.1, 15.0),
      failed("LC1_8_1", "solver exited with code 1", 0.44),
      succeeded("lc101", 10, 828.94, 12.34),
  };
  std::ostringstream out;
  // The table is complete before the summary starts, because an argument is evaluated before the
  // function is entered. Both can therefore write to the same stream.
  print_summary(results, print_table(results, judged(results, bks), out), out);
  const std::string text = out.str();
  // The table ends its last row with a newline and the summary begins with one, which makes the
  // blank line searched for here. The averages leave out the failed run: (15.0 + 12.34) / 2 =
  // 13.67, and the distance gaps of 0.246 and 0 average to 0.12.
  EXPECT_EQ(text.substr(text.find("\n\nSummary")),
            "\n\nSummary: total=3, better=0, equal=1, worse=1, no_bks=0, failed=1\n"
            "Runtime: avg=13.7s, median=13.7s, max=15.0s\n"
            "\n"
            "Overall BKS aggregate: compared=2, avg_dVeh=+0.00, avg_dDist=+0.12%\n"
            "\n"
            "Failures:\n"
            "  - LC1_8_1: solver exited with code 1\n");
}

TEST(Median, MiddleValueOrMeanOfTheMiddleTwo) {
  struct Case {
    const char* label;
    std::vector<double> values;
    double expected;
  };
  // The middle pair must be averaged without leaving the range of a double. Adding first overflows
  // for two largest values, and taking the difference first overflows for the opposite ones. With
  // NaN sorted last, 2, NaN, 1, 4 becomes 1, 2, 4, NaN, whose middle pair gives 3. An empty list
  // has no median and gives NaN.
  const Case cases[] = {
      {"empty", {}, kNaN},
      {"one value", {7.5}, 7.5},
      {"one NaN", {kNaN}, kNaN},
      {"odd, unsorted", {4.0, 1.0, 2.0}, 2.0},
      {"even, unsorted", {9.0, 1.0, 4.0, 2.0}, 3.0},
      {"two", {1.0, 2.0}, 1.5},
      {"negative", {-3.0, -1.0}, -2.0},
      {"duplicates", {5.0, 5.0, 1.0, 5.0}, 5.0},
      // The plain sum would overflow to infinity.
      {"two largest", {kMax, kMax}, kMax},
      {"large and small", {kMax, 0.0}, kMax / 2},
      {"opposite largest", {-kMax, kMax}, 0.0},
      {"just above half the largest", {kMax / 2 * 1.5, kMax / 2 * 1.5}, kMax / 2 * 1.5},
      {"infinities", {kInf, 1.0}, kInf},
      // NaN has no rank; it is put after every number instead of upsetting the sort.
      {"NaN among numbers", {kNaN, 3.0, 1.0}, 3.0},
      {"NaN in the middle pair", {2.0, kNaN, 1.0, 4.0}, 3.0},
      {"NaN in the upper half", {kNaN, 1.0, 2.0, 3.0}, 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const double result = median(c.values);
    // NaN is unequal even to itself, so EXPECT_EQ could not confirm it.
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(result));
    } else {
      // Compares exactly: the halves and sums in these cases can be represented without rounding.
      EXPECT_EQ(result, c.expected);
    }
  }
}

}  // namespace
}  // namespace sorvik
