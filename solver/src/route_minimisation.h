#pragma once

#include <cstdint>

#include "instance.h"
#include "phase_limits.h"
#include "rng.h"
#include "routes.h"

namespace dravon {

struct RouteMinimisationStats {
  std::uint64_t runs = 0;              // route removal attempts
  std::uint64_t inner_iterations = 0;  // insertion or ejection steps over all attempts
};

// Ejection search for fewer vehicles: take a route away, put its requests in a pool,
// and reinsert them one by one; a request that fits nowhere goes in anyway by ejecting
// up to two others, chosen by how rarely they have been in the way so far (a penalty
// counter per request), and the ejected ones join the pool. Random feasible relocations
// after each ejection keep the search from cycling. An attempt that cannot empty the
// pool within its step allowance is undone. Each attempt counts as one step of the
// limits. The plan stays feasible throughout.
void minimise_routes(const Instance& instance, Plan& plan, Rng& rng, const PhaseLimits& limits,
                     RouteMinimisationStats& stats);

// Takes a random `share` of the requests out and puts them back through the same ejection
// search, never opening a route: the plan keeps its route count (or loses routes) but
// serves many requests from other routes than before. Returns false, the plan as it was,
// when they do not all fit within one attempt's step allowance or before the deadline.
bool reassign_requests(const Instance& instance, Plan& plan, Rng& rng, double share,
                       Clock::time_point deadline);

// The fewest routes worth trying for: one as soon as there is a request. Loads are
// delivered on the way, so total demand over capacity is no bound for this problem.
int route_lower_bound(const Instance& instance);

}  // namespace dravon
