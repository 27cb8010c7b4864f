/*
 * Turns the options into the plan and the run list into solver jobs, one per entry and in list
 * order.
 */
#include "benchmark/run_plan.h"

#include <algorithm>

namespace sorvik {

RunPlan make_plan(const Args& args, std::size_t runs) {
  // The minimum is taken in 64 bits and never exceeds `runs`, so the cast back loses nothing.
  const auto workers = static_cast<std::size_t>(std::min<std::uint64_t>(runs, args.jobs));
  return RunPlan{runs,
                 workers,
                 args.time_limit,
                 args.base_seed,
                 seed_mode_name(args.seed_mode),
                 args.initial_method};
}

std::vector<SolverJob> make_jobs(const std::vector<std::string>& run_list, std::uint64_t base_seed,
                                 SeedMode seed_mode) {
  std::vector<SolverJob> jobs;
  jobs.reserve(run_list.size());
  for (std::size_t i = 0; i < run_list.size(); ++i) {
    // Unsigned arithmetic wraps modulo 2^64, as the seeds of the offset mode must.
    const std::uint64_t offset = seed_mode == SeedMode::kOffset ? i : 0;
    // With base seed 7, three entries get 7, 8 and 9 in offset mode.
    jobs.push_back(SolverJob{run_list[i], base_seed + offset});
  }
  return jobs;
}

}  // namespace sorvik
