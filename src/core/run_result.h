#pragma once

// The record of one solver run, as the runs produce it and the report reads it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvik {

// One moment of a run's trajectory: the vehicles and distance the solver had printed by `t`
// seconds after it was started.
struct TrajectoryPoint {
  double t = 0.0;
  std::int32_t vehicles = 0;
  double distance = 0.0;
};

// A solution as its route lines printed it: per route, its task numbers in order.
using Routes = std::vector<std::vector<std::int64_t>>;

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
  // The printed pairs that improved on the best so far (the first kTrajectoryImprovements of
  // them), then, when it differs from the last of them, the pair the run ended with.
  std::vector<TrajectoryPoint> trajectory = {};
  // SORVIK_VERIFY: "ok" or the first fault of the printed solution; absent when not checked.
  std::optional<std::string> check = std::nullopt;
  std::optional<double> checked_distance = std::nullopt;  // recomputed from the routes
  std::optional<Routes> routes = std::nullopt;            // the solution checked
};

inline constexpr std::size_t kStderrTailBytes = 2048;

// How many improving points a trajectory keeps at most, besides its last: a solver that
// improves a million times must not make its record grow without bound.
inline constexpr std::size_t kTrajectoryImprovements = 1000;

// The word `check` holds for a solution that passed.
inline constexpr std::string_view kCheckOk = "ok";

}  // namespace sorvik
