/*
 * Compares the line announcing a batch of runs and the line for each finished run with their exact
 * text. Both come from functions that return strings, so no stream is involved. RunPlan and
 * RunResult are filled by position, so reordering their fields changes what these tests mean.
 */
#include "benchmark/progress.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace sorvik {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(AnnouncementLine, NamesEverySettingOfTheRuns) {
  EXPECT_EQ(announcement_line(RunPlan{12, 4, 60, 7, "fixed", "ropke2006"}),
            "Running 12 instances with jobs=4, time_limit=60s, base_seed=7, seed_mode=fixed, "
            "initial_method=ropke2006, GES_THREADS=1\n");
  // The largest 64-bit seed must print unsigned and in full. "1 instances" keeps the plural, and
  // GES_THREADS=1 stands in both lines though the plan has no value for it.
  EXPECT_EQ(announcement_line(RunPlan{1, 1, 0, 18446744073709551615ULL, "offset", "legacy"}),
            "Running 1 instances with jobs=1, time_limit=0s, base_seed=18446744073709551615, "
            "seed_mode=offset, initial_method=legacy, GES_THREADS=1\n");
}

TEST(ProgressLine, ShowsTheRunWithDashesForMissingValues) {
  struct Case {
    RunResult run;
    std::string line;
  };
  // The values 5 and 4 are set but do not show up in the line.
  const RunResult full{"lc101", 10, 828.94, 5, 4, 120000, 12.34, std::nullopt};
  const RunResult failed{"LC1_8_1",    std::nullopt, std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt, 0.44,         "failed to start solver: x"};
  // The error alone decides "fail"; numbers that are present are still shown. An inner count of 0
  // prints as 0 and not as a dash, and a name longer than 15 characters is not cut.
  const RunResult kept{"a_very_long_instance_name", -2, 100, std::nullopt, std::nullopt, 0, 0.05,
                       "solver exited with code 1"};
  // An infinite distance prints as -inf, and 299.96 rounds up to 300.0.
  const RunResult odd{"lr1",        3,      -kInf,       std::nullopt, std::nullopt,
                      std::nullopt, 299.96, std::nullopt};
  const Case cases[] = {
      {full, "[  1/1] lc101           ok   veh=10 dist=828.94 ges_inner=120000 t=12.3s\n"},
      {failed, "[  1/1] LC1_8_1         fail veh=- dist=- ges_inner=- t=0.4s\n"},
      {kept, "[  1/1] a_very_long_instance_name fail veh=-2 dist=100.00 ges_inner=0 t=0.1s\n"},
      {odd, "[  1/1] lr1             ok   veh=3 dist=-inf ges_inner=- t=300.0s\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run.name);
    EXPECT_EQ(progress_line(1, 1, c.run), c.line);
  }
}

TEST(ProgressLine, TheCountIsPaddedToThreeAndWidensBeyond) {
  const RunResult run{"x", 1, 2.0, std::nullopt, std::nullopt, std::nullopt, 1.0, std::nullopt};
  // Only the count is padded, never the total. The 11 characters are the brackets, three for the
  // count, the slash, four for the total and a space.
  EXPECT_EQ(progress_line(7, 1000, run).substr(0, 11), "[  7/1000] ");
  EXPECT_EQ(progress_line(999, 1000, run).substr(0, 11), "[999/1000] ");
  EXPECT_EQ(progress_line(1000, 1000, run).substr(0, 12), "[1000/1000] ");
}

}  // namespace
}  // namespace sorvik
