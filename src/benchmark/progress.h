#pragma once

// The lines a benchmark prints while it runs: the announcement, then one line per finished run.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "benchmark/run_plan.h"
#include "core/run_result.h"

namespace sorvik {

// "Running N instances with jobs=W, ...", with its line break.
std::string announcement_line(const RunPlan& plan);

// "[  3/9] lc103           ok   veh=9 dist=1039.16 ges_inner=333095 t=9.6s", with its line
// break: the run that arrived as number `arrived` of `total`.
std::string progress_line(std::size_t arrived, std::size_t total, const RunResult& run);

}  // namespace sorvik
