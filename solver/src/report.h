#pragma once

#include <cstddef>
#include <string>

#include "solve.h"

namespace dravon {

// The lines the harness reads, in order: vehicles, distance (4 decimals), the main
// loop's iteration count and time, the route minimisation counters, then one line
// per route.
std::string format_report(const SolveOutcome& outcome);

// Its first two lines for a plan of `routes` routes and the given distance.
std::string format_pair(std::size_t routes, double distance);

}  // namespace dravon
