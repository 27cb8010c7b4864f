#pragma once

// SORVIK_VERIFY: the solution a solver printed, checked against its instance, so that a solver
// that miscounts its routes, breaks a time window or sums its distance wrongly is not judged by
// what it claims.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "benchmark/instance_file.h"
#include "benchmark/route_lines.h"

namespace sorvik {

// What the check found: "ok" (kCheckOk) or the first fault, and the distance recomputed from
// the routes whenever every task they name is one of the instance.
struct SolutionCheck {
  std::string verdict;
  std::optional<double> recomputed_distance;
};

// Service may start this much after a latest time, and a route come back this much after the
// depot's: sums of square roots taken in another order differ in their last bits, which is
// rounding, not lateness.
inline constexpr double kCheckTimeTolerance = 1e-6;

// How far a distance printed as `text` (parse_f64's grammar) may lie from the recomputed one:
// half a unit in its last printed digit ("828.94" 0.005, "829" 0.5, "8.2894e2" 0.005), and at
// least 1e-6 of `printed`.
double printed_tolerance(std::string_view text, double printed);

// Checks, in this order, stopping at the first fault: the route lines themselves; that there is
// a route; that each task is one of the instance (not the depot), and each appears exactly once;
// then route by route, task by task: a request's pickup and delivery on one route, the pickup
// first; the load within 0 and the capacity; service starting by the latest time (at the later
// of the earliest time and the arrival, travel time being the Euclidean distance); the return to
// the depot by its latest time. Then the routes against the fleet and the printed vehicles, and
// the recomputed distance against the printed one.
SolutionCheck check_solution(const PdptwInstance& instance, const PrintedSolution& solution,
                             std::int32_t vehicles, double distance,
                             std::string_view distance_text);

}  // namespace sorvik
