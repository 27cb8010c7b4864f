/*
 * Checks that make_jobs derives each seed from the run's place in the list, and that make_plan
 * caps the workers at the number of runs.
 */
#include "benchmark/run_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sorvik {
namespace {

TEST(MakeJobs, SeedsBelongToTheRunListPosition) {
  // The largest 64-bit value makes offset seeds wrap around: position 1 gets 0 and position 2 gets
  // 1.
  constexpr std::uint64_t kMax = 18446744073709551615ULL;
  struct Case {
    SeedMode mode;
    std::uint64_t base;
    std::vector<std::uint64_t> seeds;
  };
  const Case cases[] = {
      {SeedMode::kOffset, 42, {42, 43, 44}},
      {SeedMode::kFixed, 42, {42, 42, 42}},
      {SeedMode::kOffset, kMax, {kMax, 0, 1}},
      {SeedMode::kFixed, kMax, {kMax, kMax, kMax}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    const std::vector<SolverJob> jobs = make_jobs({"a", "b", "c"}, c.base, c.mode);
    ASSERT_EQ(jobs.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(jobs[i].instance_path, std::string(1, static_cast<char>('a' + i)));
      EXPECT_EQ(jobs[i].seed, c.seeds[i]);
    }
  }
}

TEST(MakePlan, NeverMoreWorkersThanRuns) {
  Args args;
  args.jobs = 8;
  // Of 8 jobs asked for, 3 runs can use 3, while 12 runs leave the 8 as they are.
  EXPECT_EQ(make_plan(args, 3).workers, 3u);
  EXPECT_EQ(make_plan(args, 12).workers, 8u);
  args.jobs = 1;
  EXPECT_EQ(make_plan(args, 12).workers, 1u);
}

}  // namespace
}  // namespace sorvik
