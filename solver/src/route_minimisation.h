#pragma once

#include <cstdint>

#include "incumbent.h"
#include "instance.h"
#include "phase_limits.h"
#include "rng.h"
#include "routes.h"

namespace dravon {

struct RouteMinimisationStats {
  std::uint64_t runs = 0;              // route removal attempts
  std::uint64_t inner_iterations = 0;  // steps over all attempts, the polishing runs' included
};

// Removes routes one at a time: the smaller of two random routes is taken out and its
// requests stay absent while string ruins and greedy insertion (string_search.h) make room
// for them, guided by how long each request has been absent; once none is, a short
// annealing run polishes the plan before the next route goes. Each step of either counts as
// a step of the limits. On return the plan is the last complete one, never worse in routes
// than the one given. Every complete plan it reaches is offered to `incumbent`.
void minimise_routes(const Instance& instance, Plan& plan, Rng& rng, const PhaseLimits& limits,
                     RouteMinimisationStats& stats, Incumbent* incumbent = nullptr);

// Takes a random `share` of the requests out and puts them back through an ejection search:
// each at a random feasible place, or, where it fits nowhere, by ejecting up to two others
// chosen by how rarely they have been in the way (a penalty counter per request), with random
// feasible relocations after each ejection. It never opens a route: the plan keeps its route
// count (or loses routes) but serves many requests from other routes than before. Returns
// false, the plan as it was, when they do not all fit within its step allowance or before the
// deadline.
bool reassign_requests(const Instance& instance, Plan& plan, Rng& rng, double share,
                       Clock::time_point deadline);

// The fewest routes worth trying for: one as soon as there is a request. Loads are
// delivered on the way, so total demand over capacity is no bound for this problem.
int route_lower_bound(const Instance& instance);

}  // namespace dravon
