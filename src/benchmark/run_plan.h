#pragma once

// What one benchmark runs, as the driver derives it from the options once: the announcement,
// the pool and the journal all read this plan instead of the options.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "benchmark/options.h"
#include "benchmark/solver_run.h"

namespace sorvik {

struct RunPlan {
  std::size_t runs = 0;
  std::size_t workers = 0;  // W = min(N, max(--jobs, 1))
  std::uint64_t time_limit = 0;
  std::uint64_t base_seed = 0;
  std::string_view seed_mode;  // "offset" or "fixed"
  std::string_view initial_method;
};

// The plan of `runs` runs under `args`, which must outlive it.
RunPlan make_plan(const Args& args, std::size_t runs);

// One job per run-list entry: in offset mode instance i gets base_seed + i (wrapping modulo
// 2^64), in fixed mode every instance gets base_seed.
std::vector<SolverJob> make_jobs(const std::vector<std::string>& run_list, std::uint64_t base_seed,
                                 SeedMode seed_mode);

}  // namespace sorvik
