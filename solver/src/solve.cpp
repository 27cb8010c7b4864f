#include "solve.h"

#include <algorithm>

#include "construction.h"
#include "improvement.h"
#include "route_minimisation.h"

namespace dravon {

namespace {

// Above this the limit only matters as "run for a very long time"; clamping keeps the
// deadline arithmetic far from overflowing the clock's representation.
constexpr std::uint64_t kLongestLimitSeconds = 100000000;

// Share of the search time given to route minimisation when the clock paces the run.
// Vehicles come first in the objective, but the distance phase needs time as well.
constexpr double kRouteShare = 0.5;

// Time kept back from the limit for the final check and the output.
Clock::duration stop_margin(std::uint64_t limit_seconds) {
  const double margin = std::min(0.4, 0.1 * static_cast<double>(limit_seconds));
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(margin));
}

}  // namespace

SolveOutcome solve(const Instance& instance, const SolveSettings& settings) {
  const std::uint64_t limit = std::min(settings.time_limit_seconds, kLongestLimitSeconds);
  const Clock::time_point deadline =
      settings.started + std::chrono::seconds(static_cast<long long>(limit)) - stop_margin(limit);
  Rng rng = make_rng(settings.seed);
  SolveOutcome outcome;

  Plan plan = construct(instance, settings.method, rng, deadline);
  Incumbent incumbent(settings.progress);
  incumbent.offer(plan);
  outcome.constructed_routes = static_cast<int>(plan.routes.size());
  outcome.constructed_distance = plan.distance;

  const Clock::time_point search_begin = Clock::now();
  PhaseLimits route_limits{search_begin, deadline, settings.max_iterations};
  if (!settings.max_iterations && search_begin < deadline) {
    route_limits.end = search_begin + std::chrono::duration_cast<Clock::duration>(
                                          (deadline - search_begin) * kRouteShare);
  }
  RouteMinimisationStats stats;
  minimise_routes(instance, plan, rng, route_limits, stats, &incumbent);
  outcome.minimised_routes = static_cast<int>(plan.routes.size());
  outcome.minimisation_seconds =
      std::chrono::duration<double>(Clock::now() - settings.started).count();

  const PhaseLimits distance_limits{Clock::now(), deadline, settings.max_iterations};
  improve_distance(instance, plan, rng, distance_limits, outcome.iterations, &incumbent);

  outcome.routes = to_route_list(plan);
  outcome.distance = route_list_distance(instance, outcome.routes);
  outcome.seconds = std::chrono::duration<double>(Clock::now() - settings.started).count();
  outcome.runs = stats.runs;
  outcome.inner_iterations = stats.inner_iterations;
  return outcome;
}

}  // namespace dravon
