#pragma once

#include <vector>

#include "instance.h"
#include "result.h"

namespace dravon {

// A solution as it is printed: one list of task ids per vehicle, depot left out.
using RouteList = std::vector<std::vector<int>>;

// Largest gap between the reported and the recomputed distance that we still accept;
// both are sums of the same legs, so anything above rounding noise is a bug.
inline constexpr double kDistanceTolerance = 1e-6;

// Judges a finished solution from the instance alone. It shares nothing with the
// search's incremental bookkeeping on purpose: it rebuilds times, loads and distance
// from scratch, so a bookkeeping bug in the search cannot hide itself.
Result<Done> check_solution(const Instance& instance, const RouteList& routes,
                            double reported_distance);

}  // namespace dravon
