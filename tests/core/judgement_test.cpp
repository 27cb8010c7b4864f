/*
 * Pins down how one solver run, or a mean over runs, is judged against a best known solution: a
 * status plus the vehicle and distance gaps. Most tests are tables of cases looped over with
 * SCOPED_TRACE, so a failure names its row. classify_run is checked from a run and a BKS map, then
 * compare_objectives, ranks_before and judge from plain objectives, and is_over_time on its own.
 * The same order of rules runs through the status tests: failure first, then a missing reference,
 * then vehicles, then distance within DIST_EPS.
 */
#include "core/judgement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "run_results.h"

namespace sorvik {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int32_t kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kI32Min = std::numeric_limits<std::int32_t>::min();

using test_support::failed;
using test_support::run_of;
using test_support::succeeded;

// The tables below compare statuses through these words, which tells statuses apart as long as the
// five words differ.
TEST(StatusWord, SpellsEveryStatus) {
  EXPECT_EQ(status_word(Status::kBetter), "BETTER");
  EXPECT_EQ(status_word(Status::kEqual), "EQUAL");
  EXPECT_EQ(status_word(Status::kWorse), "WORSE");
  EXPECT_EQ(status_word(Status::kNoBks), "NO_BKS");
  EXPECT_EQ(status_word(Status::kFailed), "FAILED");
}

TEST(ClassifyRun, ComparesVehiclesFirstThenDistanceWithinTolerance) {
  // The key is lower case, while the first case asks for LC101, so the lookup has to lower the
  // run's name before it can find this entry.
  const BksMap bks = {{"lc101", {10, 828.94}}};
  // Written as a sum with a negative term to get the same rounded double as the rule's bound D +
  // (-eps). The cases at this value and one nextafter step below it sit on opposite sides of the
  // strict test, so a bound that rounds differently would fail one of them.
  const double better_edge = 828.94 + (-DIST_EPS);
  struct Case {
    const char* label;
    RunResult run;
    Status status;
    // An empty d_veh also stands for "no BKS attached": the loop expects judgement.bks to be
    // present exactly when this value is.
    std::optional<std::int32_t> d_veh;
    std::optional<double> d_dist_pct;
  };
  // Percentages are (run - BKS) / BKS * 100. With 9 vehicles and distance 900 that is 71.06 /
  // 828.94 * 100 = 8.5723936, reported as a positive gap although the status is BETTER, because
  // the vehicle gap of -1 has already decided. A NaN distance with equal vehicles is WORSE, but
  // with fewer vehicles it is still BETTER.
  const Case cases[] = {
      {"same, upper-case name", succeeded("LC101", 10, 828.94), Status::kEqual, 0, 0.0},
      {"gap 5e-7", succeeded("lc101", 10, 828.9400005), Status::kEqual, 0, 6.0317989e-8},
      {"shorter by 1e-3", succeeded("lc101", 10, 828.939), Status::kBetter, 0, -1.2063599e-4},
      {"longer by 1e-2", succeeded("lc101", 10, 828.95), Status::kWorse, 0, 1.2063599e-3},
      // The BETTER test is strict against the rounded sum D + (-eps); EQUAL is inclusive.
      {"exactly D + (-eps)", succeeded("lc101", 10, better_edge), Status::kEqual, 0, -1.2063599e-7},
      {"just below D + (-eps)", succeeded("lc101", 10, std::nextafter(better_edge, 0.0)),
       Status::kBetter, 0, -1.2063599e-7},
      {"exactly D + eps", succeeded("lc101", 10, 828.94 + DIST_EPS), Status::kEqual, 0,
       1.2063599e-7},
      {"just above D + eps", succeeded("lc101", 10, std::nextafter(828.94 + DIST_EPS, kInf)),
       Status::kWorse, 0, 1.2063599e-7},
      // Vehicles decide before the distance is looked at.
      {"fewer vehicles, longer", succeeded("lc101", 9, 900.0), Status::kBetter, -1, 8.5723936},
      {"more vehicles, shorter", succeeded("lc101", 11, 800.0), Status::kWorse, 1, -3.4912056},
      {"NaN distance", succeeded("lc101", 10, kNaN), Status::kWorse, 0, kNaN},
      {"NaN distance, fewer vehicles", succeeded("lc101", 9, kNaN), Status::kBetter, -1, kNaN},
      {"error with numbers", run_of("lc101", 10, 828.94, 1.0, "solver exited with code 1"),
       Status::kFailed, std::nullopt, std::nullopt},
      {"no entry", succeeded("lc102", 10, 828.94), Status::kNoBks, std::nullopt, std::nullopt},
      // No extension is stripped and no other case folding than A-Z applies.
      {"name with extension", succeeded("lc101.txt", 10, 828.94), Status::kNoBks, std::nullopt,
       std::nullopt},
      {"missing vehicles", run_of("lc101", std::nullopt, 828.94, 1.0, std::nullopt), Status::kNoBks,
       std::nullopt, std::nullopt},
      {"missing distance", run_of("lc101", 10, std::nullopt, 1.0, std::nullopt), Status::kNoBks,
       std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const RunJudgement judgement = classify_run(c.run, bks);
    // Comparing words instead of enum values makes a mismatch print as text such as WORSE against
    // EQUAL.
    EXPECT_EQ(status_word(judgement.status), status_word(c.status));
    EXPECT_EQ(judgement.d_veh, c.d_veh);
    // Half a result counts as no reference: a run with missing vehicles or distance must carry no
    // BKS even though the map has an entry for lc101.
    ASSERT_EQ(judgement.bks.has_value(), c.d_veh.has_value());
    // Presence has to match before the values are read, since the branches below dereference the
    // judgement's optional on the strength of the expected one.
    ASSERT_EQ(judgement.d_dist_pct.has_value(), c.d_dist_pct.has_value());
    if (judgement.bks) {
      EXPECT_EQ(judgement.bks->vehicles, 10);
      EXPECT_EQ(judgement.bks->distance, 828.94);
    }
    // NaN is unequal to itself, so an expected NaN needs its own check.
    if (c.d_dist_pct && std::isnan(*c.d_dist_pct)) {
      EXPECT_TRUE(std::isnan(*judgement.d_dist_pct));
    } else if (c.d_dist_pct) {
      // The expected numbers are written with about eight digits, hence a bound relative to their
      // size. For an expected 0.0 the bound is 0 as well, so equal distances must give exactly
      // zero.
      EXPECT_NEAR(*judgement.d_dist_pct, *c.d_dist_pct, std::fabs(*c.d_dist_pct) * 1e-6);
    }
  }
}

TEST(ClassifyRun, DistanceGapIsComputedAsDifferenceOverBksTimesHundred) {
  const BksMap bks = {{"lc101", {10, 828.94}}};
  const RunJudgement judgement = classify_run(succeeded("lc101", 9, 900.0), bks);
  ASSERT_TRUE(judgement.d_dist_pct.has_value());
  // Exact equality on doubles: the gap has to be computed in this order of operations, as another
  // order could round the last bit differently.
  EXPECT_EQ(*judgement.d_dist_pct, (900.0 - 828.94) / 828.94 * 100.0);
}

TEST(ClassifyRun, EdgeValuesOfTheEntry) {
  // The two extreme vehicle counts are the BKS side of the wrapping cases: kI32Max - kI32Min is
  // 2^32 - 1, which wraps to -1.
  const BksMap bks = {{"lc0", {10, 0.0}},
                      {"lcnan", {10, kNaN}},
                      {"lcmin", {kI32Min, 5.0}},
                      {"lcmax", {kI32Max, 5.0}}};
  struct Case {
    const char* label;
    RunResult run;
    Status status;
    // Plain values, not optionals: every run here succeeded and has an entry, so both gaps must be
    // present even when they are infinite or NaN.
    std::int32_t d_veh;
    double d_dist_pct;
  };
  // Status and gap are separate answers. A run of kI32Max vehicles against kI32Min is WORSE
  // although its wrapped gap is -1, so the status must not be read off the sign of the gap.
  // Likewise DIST_EPS against a zero BKS is EQUAL while the percentage is infinite.
  const Case cases[] = {
      // A zero BKS distance follows IEEE division; the status still follows the rules.
      {"zero BKS, positive run", succeeded("lc0", 10, 5.0), Status::kWorse, 0, kInf},
      {"zero BKS, negative run", succeeded("lc0", 10, -5.0), Status::kBetter, 0, -kInf},
      {"zero BKS, zero run", succeeded("lc0", 10, 0.0), Status::kEqual, 0, kNaN},
      // Against 0 the differences are exactly the tolerance: EQUAL includes its bounds.
      {"zero BKS, run at +eps", succeeded("lc0", 10, DIST_EPS), Status::kEqual, 0, kInf},
      {"zero BKS, run at -eps", succeeded("lc0", 10, -DIST_EPS), Status::kEqual, 0, -kInf},
      {"NaN BKS", succeeded("lcnan", 10, 5.0), Status::kWorse, 0, kNaN},
      // The vehicle gap wraps in 32 bits instead of overflowing.
      {"gap above the range", succeeded("lcmin", kI32Max, 5.0), Status::kWorse, -1, 0.0},
      {"gap below the range", succeeded("lcmax", kI32Min, 5.0), Status::kBetter, 1, 0.0},
      {"gap at the range end", succeeded("lcmin", -1, 5.0), Status::kWorse, kI32Max, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const RunJudgement judgement = classify_run(c.run, bks);
    EXPECT_EQ(status_word(judgement.status), status_word(c.status));
    ASSERT_TRUE(judgement.d_veh.has_value());
    ASSERT_TRUE(judgement.d_dist_pct.has_value());
    EXPECT_EQ(*judgement.d_veh, c.d_veh);
    if (std::isnan(c.d_dist_pct)) {
      EXPECT_TRUE(std::isnan(*judgement.d_dist_pct));
    } else {
      // Exact comparison also covers the infinities, which equal themselves, whereas their
      // difference would be NaN.
      EXPECT_EQ(*judgement.d_dist_pct, c.d_dist_pct);
    }
  }
}

TEST(ClassifyRun, EmptyMapMakesEverySuccessNoBks) {
  EXPECT_EQ(classify_run(succeeded("lc101", 10, 828.94), BksMap{}).status, Status::kNoBks);
  // The failure wins over the missing entry; looking up the BKS first would turn this into NO_BKS.
  EXPECT_EQ(classify_run(failed("lc101", "x"), BksMap{}).status, Status::kFailed);
}

// Vehicle counts are doubles here because a mean such as 10.5 is a valid input; rounding it to a
// whole number would lose the difference from 10 or 11 that decides the first two cases.
TEST(CompareObjectives, JudgesMeansOfVehiclesByTheSameRules) {
  struct Case {
    double vehicles, distance, reference_vehicles, reference_distance;
    Status status;
  };
  const Case cases[] = {
      {10.5, 800.0, 11.0, 900.0, Status::kBetter},
      {10.5, 800.0, 10.0, 900.0, Status::kWorse},
      {10.5, 850.0000005, 10.5, 850.0, Status::kEqual},
      {10.5, 849.99, 10.5, 850.0, Status::kBetter},
      {10.5, kNaN, 10.5, 850.0, Status::kWorse},
      // Shorter by 1e-6 as written, but in doubles d misses D + (-eps) and |d - D| rounds to a
      // hair over eps: a distance below D is still never WORSE.
      {10, 55154.567999, 10, 55154.568, Status::kEqual},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.vehicles) + "/" + std::to_string(c.distance));
    EXPECT_EQ(compare_objectives(Objective{c.vehicles, c.distance},
                                 Objective{c.reference_vehicles, c.reference_distance}),
              c.status);
  }
}

// Equal objectives, and two NaN distances with equal vehicles, rank before each other in neither
// direction. A sort needs this strictness from its comparator. NaN goes last only among equal
// vehicle counts: 9 vehicles with NaN still come before 10 vehicles with distance 1.
TEST(RanksBefore, FewerVehiclesThenShorterDistanceWithNanLast) {
  struct Case {
    Objective a, b;
    bool before;
  };
  const Case cases[] = {
      {{9, 900.0}, {10, 800.0}, true},  {{10, 800.0}, {9, 900.0}, false},
      {{10, 800.0}, {10, 800.5}, true}, {{10, 800.0}, {10, 800.0}, false},
      {{10, 800.0}, {10, kNaN}, true},  {{10, kNaN}, {10, 800.0}, false},
      {{10, kNaN}, {10, kNaN}, false},  {{9, kNaN}, {10, 1.0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a.vehicles) + "/" + std::to_string(c.a.distance) + " against " +
                 std::to_string(c.b.vehicles) + "/" + std::to_string(c.b.distance));
    EXPECT_EQ(ranks_before(c.a, c.b), c.before);
  }
}

TEST(Judge, FailedWithoutAResultNoBksWithoutAReferenceElseTheRuleAndBothGaps) {
  // The result is missing although a reference is given, so FAILED must come from the result
  // alone.
  EXPECT_EQ(judge(std::nullopt, Objective{10, 828.94}).status, Status::kFailed);
  const Judgement no_reference = judge(Objective{10, 828.94}, std::nullopt);
  EXPECT_EQ(no_reference.status, Status::kNoBks);
  EXPECT_EQ(no_reference.d_veh, std::nullopt);
  EXPECT_EQ(no_reference.d_dist_pct, std::nullopt);
  // The vehicle gap of a mean keeps its fraction, 10.5 - 10 = 0.5, unlike the 32-bit gap of
  // classify_run.
  const Judgement mean = judge(Objective{10.5, 900.0}, Objective{10, 828.94});
  EXPECT_EQ(mean.status, Status::kWorse);
  EXPECT_EQ(mean.d_veh, 0.5);
  // Ties judge to distance_gap_pct; the next check then fixes the formula of that function, so
  // both must agree to the last bit.
  EXPECT_EQ(mean.d_dist_pct, distance_gap_pct(900.0, 828.94));
  EXPECT_EQ(distance_gap_pct(900.0, 828.94), (900.0 - 828.94) / 828.94 * 100.0);
}

// The bound is limit * 1.05 + 1 and is not itself over time. A limit of 300 gives 315 + 1 = 316,
// so 316.0 passes and 316.01 is over; a limit of 0 still allows one full second. A NaN runtime
// must come out as not over.
TEST(IsOverTime, MoreThanFivePercentAndOneSecondBeyondTheLimit) {
  const struct {
    double runtime_s;
    std::uint64_t time_limit;
    bool over;
  } cases[] = {
      {3.0, 1, true},      {2.05, 1, false},
      {2.06, 1, true},     {0.0, 0, false},
      {1.0, 0, false},     {1.01, 0, true},
      {316.0, 300, false}, {316.01, 300, true},
      {-1.0, 300, false},  {std::numeric_limits<double>::quiet_NaN(), 1, false},
  };
  for (const auto& [runtime_s, time_limit, over] : cases) {
    SCOPED_TRACE(std::to_string(runtime_s) + " s under " + std::to_string(time_limit));
    EXPECT_EQ(is_over_time(runtime_s, time_limit), over);
  }
}

}  // namespace
}  // namespace sorvik
