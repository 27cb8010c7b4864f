#pragma once

// The lines a benchmark prints while it runs: the announcement, then one line per finished run.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "run_result.h"

namespace sorvik {

// What the announcement tells about the runs about to start.
struct RunPlan {
  std::size_t runs = 0;
  std::size_t workers = 0;
  std::uint64_t time_limit = 0;
  std::uint64_t base_seed = 0;
  std::string_view seed_mode;  // "offset" or "fixed"
  std::string_view initial_method;
};

// "Running N instances with jobs=W, ...", with its line break.
std::string announcement_line(const RunPlan& plan);

// "[  3/9] lc103           ok   veh=9 dist=1039.16 ges_inner=333095 t=9.6s", with its line
// break: the run that arrived as number `arrived` of `total`.
std::string progress_line(std::size_t arrived, std::size_t total, const RunResult& run);

}  // namespace sorvik
