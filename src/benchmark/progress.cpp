/*
 * Builds the progress text as strings and leaves the printing to the caller. A value that a run
 * does not have is shown as a dash, so a failed run's line keeps the same fields as a successful
 * one's.
 */
#include "benchmark/progress.h"

#include <optional>

#include "benchmark/solver_run.h"
#include "platform/text.h"

namespace sorvik {

namespace {

template <typename T>
std::string number_or_dash(const std::optional<T>& value) {
  return value ? std::to_string(*value) : "-";
}

}  // namespace

std::string announcement_line(const RunPlan& plan) {
  std::string line = "Running ";
  line.append(std::to_string(plan.runs)).append(" instances with jobs=");
  line.append(std::to_string(plan.workers));
  line.append(", time_limit=").append(std::to_string(plan.time_limit));
  line.append("s, base_seed=").append(std::to_string(plan.base_seed));
  line.append(", seed_mode=").append(plan.seed_mode);
  line.append(", initial_method=").append(plan.initial_method);
  line.append(", ").append(kThreadsVariable).append("=").append(kThreadsValue).append("\n");
  return line;
}

std::string progress_line(std::size_t arrived, std::size_t total, const RunResult& run) {
  std::string line = "[";
  line.append(pad_left(std::to_string(arrived), 3)).append("/").append(std::to_string(total));
  line.append("] ").append(pad_right(run.name, 15));
  // Only the error decides the word; "ok" is padded to the width of "fail" so that the fields
  // after it line up.
  line.append(" ").append(pad_right(run.error ? "fail" : "ok", 4));
  line.append(" veh=").append(number_or_dash(run.vehicles));
  // number_or_dash does not fit here, because std::to_string gives floating-point values six
  // decimals.
  line.append(" dist=").append(run.distance ? format_fixed(*run.distance, 2) : "-");
  line.append(" ges_inner=").append(number_or_dash(run.ges_inner_iters));
  line.append(" t=").append(format_fixed(run.runtime_s, 1)).append("s\n");
  return line;
}

}  // namespace sorvik
