/*
 * Holds the numbers behind the report's plots to known values: profile steps, instance order, the
 * dots of each series, the convergence curve and the count of failed checks. table_of gathers
 * sample runs into an InstanceTable, and a BenchmarkSeries carries one such table for each
 * benchmark. instance_order has to run before instance_values, since its list gives the second
 * index of the values. A slot without a usable value stays empty instead of holding 0.
 */
#include "report/plot_data.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "report/sample_runs.h"

namespace sorvik {
namespace {

using test_support::run;
using test_support::table_of;
using test_support::traced;

TEST(ProfileSteps, RiseAtEachGapOfTheInstancesWithABks) {
  // Eight instances with a BKS of 100: at it (within 1e-6), better, 2% and 5% over, one with
  // fewer vehicles 1% over, one with more vehicles, one unsolved, one 12% over (off the plot);
  // and one without a BKS, which does not count at all.
  const InstanceTable table = table_of({
      run("b", "i1", 10, 100.0000005, 10, 100.0),
      run("b", "i2", 10, 95.0, 10, 100.0),
      run("b", "i3", 10, 102.0, 10, 100.0),
      run("b", "i4", 10, 105.0, 10, 100.0),
      run("b", "i5", 9, 101.0, 10, 100.0),
      run("b", "i6", 11, 90.0, 10, 100.0),
      run("b", "i7", std::nullopt, std::nullopt, 10, 100.0),
      run("b", "i8", 10, 112.0, 10, 100.0),
      run("b", "i9", 10, 50.0, std::nullopt, 0.0),
  });
  // The shares add up from gap to gap over the eight with a BKS: i1 and i2 make 2/8 at 0, i5 3/8
  // at 1%, i3 4/8 at 2%, i4 5/8 at 5%. i6, i7 and i8 stay in the divisor without raising the
  // share.
  const std::vector<std::pair<double, double>> steps = profile_steps(table, 10.0);
  ASSERT_EQ(steps.size(), 4u);
  // A result better than the BKS counts as a gap of 0, so i2 shares the first step instead of
  // starting one at -5.
  EXPECT_EQ(steps[0], std::make_pair(0.0, 2.0 / 8));
  EXPECT_DOUBLE_EQ(steps[1].first, 1.0);
  EXPECT_EQ(steps[1].second, 3.0 / 8);
  EXPECT_DOUBLE_EQ(steps[2].first, 2.0);
  EXPECT_EQ(steps[2].second, 4.0 / 8);
  EXPECT_DOUBLE_EQ(steps[3].first, 5.0);
  EXPECT_EQ(steps[3].second, 5.0 / 8);
  // With no instance to divide by, a single step of share 0 remains, not an empty list.
  EXPECT_EQ(profile_steps(table_of({run("b", "i9", 10, 50.0, std::nullopt, 0.0)}), 10.0),
            (std::vector<std::pair<double, double>>{{0.0, 0.0}}));
}

TEST(InstanceOrder, PlacesEachInstanceOnceBySizeClassAndNumberTheOthersLast) {
  const std::vector<BenchmarkSeries> series = {
      {"a",
       {},
       table_of({run("a", "lr101", 19, 1700.0, 19, 1650.8),
                 run("a", "LC1_2_10", 20, 2704.0, 20, 2704.57),
                 run("a", "zz", 1, 1.0, std::nullopt, 0.0),
                 run("a", "lc201", 3, 591.6, 3, 591.56)})},
      {"b",
       {},
       table_of({run("b", "lc101", 10, 828.94, 10, 828.94),
                 run("b", "aa", 1, 1.0, std::nullopt, 0.0),
                 run("b", "LC1_2_2", 20, 2704.0, 20, 2704.57),
                 run("b", "lr101", 19, 1650.8, 19, 1650.8)})},
  };
  // lr101 is in both series but placed once. Size comes first, so the 100 group precedes LC1_2_2,
  // then class, then number; aa and zz, which have neither size nor class, follow by name.
  const std::vector<PlacedInstance> placed = instance_order(series);
  std::vector<std::string> names;
  for (const PlacedInstance& instance : placed) {
    names.push_back(instance.name);
  }
  // LC1_2_2 before LC1_2_10: the instance number is compared as a number.
  EXPECT_EQ(names, (std::vector<std::string>{"lc101", "lc201", "lr101", "LC1_2_2", "LC1_2_10", "aa",
                                             "zz"}));
  // One group for each placed instance, in the same order, so LC1 200 and other appear twice.
  EXPECT_EQ(instance_groups(placed),
            (std::vector<std::string>{"LC1 100", "LC2 100", "LR1 100", "LC1 200", "LC1 200",
                                      "other", "other"}));
}

TEST(InstanceValues, GiveEachSeriesItsFiniteValueAtEachInstanceAndNoneElsewhere) {
  const std::vector<BenchmarkSeries> series = {
      {"a",
       {},
       table_of({run("a", "i1", 10, 105.0, 10, 100.0), run("a", "i2", 11, 95.0, 10, 100.0),
                 run("a", "i3", 10, 95.0, std::nullopt, 0.0)})},
      {"b",
       {},
       table_of({run("b", "i1", 10, std::numeric_limits<double>::quiet_NaN(), 10, 100.0)})},
  };
  const std::vector<PlacedInstance> placed = instance_order(series);
  ASSERT_EQ(placed.size(), 3u);
  // The first index is the series, the second the position in placed.
  const auto gaps = instance_values(series, placed, distance_gap);
  ASSERT_EQ(gaps.size(), 2u);
  ASSERT_TRUE(gaps[0][0] && gaps[0][1]);
  EXPECT_NEAR(gaps[0][0]->value, 5.0, 1e-9);
  EXPECT_FALSE(gaps[0][0]->hollow);
  EXPECT_EQ(gaps[0][0]->tip, "+5.00% (10/105.00 against 10/100.00)");
  EXPECT_NEAR(gaps[0][1]->value, -5.0, 1e-9);
  EXPECT_TRUE(gaps[0][1]->hollow);  // more vehicles than the BKS
  EXPECT_EQ(gaps[0][1]->tip, "-5.00% (11/95.00 against 10/100.00)");
  EXPECT_FALSE(gaps[0][2]);  // no BKS
  EXPECT_FALSE(gaps[1][0]);  // not finite
  EXPECT_FALSE(gaps[1][1]);  // no runs
  EXPECT_FALSE(gaps[1][2]);

  // The NaN distance of b's i1 left its gap empty, but the run still has a time, so its runtime is
  // there.
  const auto runtimes = instance_values(series, placed, mean_runtime);
  ASSERT_TRUE(runtimes[1][0]);
  EXPECT_EQ(runtimes[1][0]->value, 2.0);
  EXPECT_EQ(runtimes[1][0]->tip, "2.0 s over 1 runs");
  EXPECT_FALSE(runtimes[1][1]);
}

TEST(InstanceValues, RuntimeIsOverTheRunsWithATimeAndOnlyWhereOneHasIt) {
  RunRecord untimed = run("a", "i1", 10, 105.0, 10, 100.0);
  untimed.runtime_s.reset();
  RunRecord slow = run("a", "i1", 10, 105.0, 10, 100.0);
  slow.runtime_s = 4.0;
  const std::vector<BenchmarkSeries> series = {
      {"a", {}, table_of({run("a", "i1", 10, 105.0, 10, 100.0), untimed, slow})},
      {"b", {}, table_of({untimed, untimed})},
  };
  // The untimed run is left out of both sum and count: (2 + 4) / 2 = 3 over 2 runs. Counting it as
  // 0 s would give 2.
  const auto runtimes = instance_values(series, instance_order(series), mean_runtime);
  ASSERT_TRUE(runtimes[0][0]);
  EXPECT_EQ(runtimes[0][0]->value, 3.0);
  EXPECT_FALSE(runtimes[0][0]->hollow);
  EXPECT_EQ(runtimes[0][0]->tip, "3.0 s over 2 runs");
  EXPECT_FALSE(runtimes[1][0]);  // no run of b has a time: no dot at 0 s
}

TEST(InstanceValues, CpuTimeIsHollowAndOnlyWhereARunHasIt) {
  RunRecord measured = run("a", "i1", 10, 105.0, 10, 100.0);
  measured.cpu_user_s = 1.0;
  measured.cpu_system_s = 0.5;
  const std::vector<BenchmarkSeries> series = {
      {"a", {}, table_of({measured, run("a", "i1", 10, 105.0, 10, 100.0)})},
      {"b", {}, table_of({run("b", "i1", 10, 105.0, 10, 100.0)})},
  };
  // User and system time are added: 1.0 + 0.5 = 1.5. Hollow marks CPU time here, not more vehicles
  // as in the distance gap.
  const auto cpu = instance_values(series, instance_order(series), mean_cpu_time);
  ASSERT_TRUE(cpu[0][0]);
  EXPECT_EQ(cpu[0][0]->value, 1.5);  // of the one run that has it
  EXPECT_TRUE(cpu[0][0]->hollow);
  EXPECT_EQ(cpu[0][0]->tip, "1.5 s of CPU over 1 runs");
  EXPECT_FALSE(cpu[1][0]);  // a journal from before the harness measured it
}

// lc101 reaches its BKS at a quarter of the limit in one run and at the half in the other;
// lc102 at three quarters; lc103 has no trajectory, LC1_2_1 failed.
TEST(ConvergenceCurve, MeansEachInstancesMeanGapOverTheInstancesWithOne) {
  const InstanceTable table = table_of({
      traced(run("b", "lc101", 10, 828.94, 10, 828.94), 8, {{2, 10, 828.94}}),
      traced(run("b", "lc101", 10, 828.94, 10, 828.94), 8, {{4, 10, 828.94}}),
      traced(run("b", "lc102", 10, 828.94, 10, 828.94), 8, {{6, 10, 828.94}}),
      run("b", "lc103", 10, 828.94, 10, 828.94),
      traced(run("b", "LC1_2_1", std::nullopt, std::nullopt, 20, 2704.57), 8, {{1, 20, 2704.57}}),
  });
  // Before its first solution a run counts with a gap of 10. At cell 60, 0.3 of the limit, the
  // runs of lc101 stand at 0 and 10, mean 5. Were the failed LC1_2_1 counted, at its BKS since
  // 1/8, the cell would hold (5 + 10 + 0) / 3 = 5 and not 7.5.
  const std::vector<double> curve = convergence_curve(table);
  ASSERT_EQ(curve.size(), kConvergenceCells);
  const struct {
    std::size_t cell;
    double gap;
  } expected[] = {
      {0, 10.0},   // nobody at the BKS yet
      {60, 7.5},   // lc101 half-way there: (5 + 10) / 2
      {120, 5.0},  // lc101 there, lc102 not
      {160, 0.0},  // both there
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.cell);
    EXPECT_NEAR(curve[e.cell], e.gap, 1e-9);
  }
  EXPECT_TRUE(convergence_curve(table_of({run("b", "lc103", 10, 828.94, 10, 828.94)})).empty());
  // A gap of 10 held for a quarter of the limit gives 2.5, for half of it 5; the mean is 3.75.
  EXPECT_EQ(mean_primal_integral(table.at("lc101"))->value, (2.5 + 5.0) / 2);
  EXPECT_EQ(mean_primal_integral(table.at("lc101"))->tip, "PI 3.75 over 2 runs");
  EXPECT_EQ(mean_primal_integral(table.at("lc103")), std::nullopt);
}

TEST(CheckFailures, CountsTheRunsWhoseSolutionFailedItsCheck) {
  RunRecord passed = run("b", "lc101", 10, 828.94, 10, 828.94);
  passed.check = "ok";
  RunRecord failed = run("b", "lc101", 10, 828.94, 10, 828.94);
  failed.check = "task 3 is in no route";
  failed.error = "solution check failed: task 3 is in no route";
  RunRecord unreadable = run("b", "lc102", 10, 828.94, 10, 828.94);
  unreadable.check = "cannot read instance lc102.txt: No such file or directory (os error 2)";
  unreadable.error = "solution check failed: " + *unreadable.check;
  // A check that could not read its instance counts as failed too; a run checked ok and one
  // without a check do not.
  EXPECT_EQ(check_failures(
                table_of({passed, failed, unreadable, run("b", "lc103", 10, 828.94, 10, 828.94)})),
            2u);
}

}  // namespace
}  // namespace sorvik
