#pragma once

#include <cstdint>
#include <optional>
#include <ostream>

#include "checker.h"
#include "cli.h"
#include "instance.h"
#include "phase_limits.h"

namespace dravon {

struct SolveSettings {
  Method method = Method::kLegacy;
  std::uint64_t seed = 0;
  std::uint64_t time_limit_seconds = 0;
  std::optional<std::uint64_t> max_iterations;
  Clock::time_point started;  // when the process started; the limit counts from there
  // Where each better plan found is printed as it is found (Incumbent); none: nowhere.
  std::ostream* progress = nullptr;
};

struct SolveOutcome {
  RouteList routes;
  double distance = 0.0;               // recomputed from the routes, as reported
  std::uint64_t iterations = 0;        // distance-improvement iterations (the main loop)
  double seconds = 0.0;                // wall time from start to the end of the search
  std::uint64_t runs = 0;              // route removal attempts
  std::uint64_t inner_iterations = 0;  // their insertion and ejection steps
  int constructed_routes = 0;
  double constructed_distance = 0.0;
  int minimised_routes = 0;           // routes when route minimisation ended
  double minimisation_seconds = 0.0;  // time from start to the end of route minimisation
};

// Construction, then route minimisation, then distance improvement, all within the time
// limit (less a margin for checking and printing). With max_iterations set, each phase
// is also bounded by that many steps and uses step counts instead of the clock to pace
// itself, so a seed and budget give the same plan every time.
SolveOutcome solve(const Instance& instance, const SolveSettings& settings);

}  // namespace dravon
