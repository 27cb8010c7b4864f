#pragma once

#include "cli.h"
#include "instance.h"
#include "phase_limits.h"
#include "rng.h"
#include "routes.h"

namespace dravon {

// Builds a complete feasible plan with the chosen heuristic. Every request fits on a
// route of its own (the reader rejects files where it does not), so construction
// cannot fail; it only differs in how many routes and how much distance it leaves.
// Past the deadline, the requests not yet placed get a route each, so that even a
// huge instance yields a valid plan in time.
//
// legacy:      requests in file order, each at its cheapest feasible position over all
//              routes, a new route when none fits.
// lu2006:      one route at a time: seed it with the unrouted request farthest from the
//              depot, then keep adding the unrouted request that is cheapest to insert
//              until none fits.
// ropke2006:   parallel regret-2 insertion: as many routes as the demand needs are
//              seeded with mutually distant requests, then the request whose best and
//              second-best routes differ most is placed first; a route is opened only
//              when nothing fits.
// cluster2004: sweep clustering: requests by polar angle of their pickup around the
//              depot (random starting angle) fill the newest route; one that does not
//              fit goes to its cheapest other route, or opens a new one.
// hosny2012:   deadline order: requests by the latest time of their delivery, tightest
//              first, each at its cheapest feasible position over all routes.
Plan construct(const Instance& instance, Method method, Rng& rng, Clock::time_point deadline);

}  // namespace dravon
