#pragma once

// The record of one solver run, as the runs produce it and the report reads it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace sorvik {

// The outcome of one solver run. A missing number stays distinct from zero.
struct RunResult {
  std::string name;
  std::optional<std::int32_t> vehicles;
  std::optional<double> distance;
  std::optional<std::uint64_t> main_iters;
  std::optional<std::uint64_t> ges_runs;
  std::optional<std::uint64_t> ges_inner_iters;
  double runtime_s = 0.0;
  std::optional<std::string> error;  // absent exactly when the run succeeded
  // The solver's exit code, -1 when a signal ended it; absent when it never ran or was not
  // waited for.
  std::optional<int> exit_code = std::nullopt;
  // The end of what the solver wrote on standard error (raw bytes, at most
  // kStderrTailBytes), kept for a failed run only, so that its failure can be diagnosed later.
  std::optional<std::string> stderr_tail = std::nullopt;
  // What the kernel accounted to the solver when it was reaped, with the descendants it waited
  // for: CPU seconds in user and in system mode, and peak resident memory. Absent when it never
  // ran or was not waited for.
  std::optional<double> cpu_user_s = std::nullopt;
  std::optional<double> cpu_system_s = std::nullopt;
  std::optional<std::uint64_t> max_rss_kib = std::nullopt;
  // The one CPU the solver was allowed to run on (SORVIK_PIN_CPUS); absent when not pinned.
  std::optional<std::uint64_t> cpu = std::nullopt;
};

inline constexpr std::size_t kStderrTailBytes = 2048;

}  // namespace sorvik
