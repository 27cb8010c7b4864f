#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "instance.h"
#include "phase_limits.h"
#include "rng.h"
#include "routes.h"

namespace dravon {

// Where the annealing stands at a point of the phase (progress in [0, 1]): the phase is
// split into `rounds` equal rounds, and `progress` runs from 0 to 1 within each; the end
// of the phase belongs to the last round.
struct AnnealingPoint {
  int round = 0;
  double progress = 0.0;
};
AnnealingPoint annealing_point(double phase_progress, int rounds);

// How far the cooling has gone, in [0, 1], at `progress` of a round when it started
// from hot at `from` (0 at a round start, later when a stalled search was heated again).
double cooling_done(double progress, double from);

// Ruin and recreate for distance: each iteration takes some requests out (at random,
// the costliest ones, a related group, or a whole route) and puts them back by greedy
// or regret insertion into the existing routes. Operators are picked by adaptive
// weights; candidates are accepted by simulated annealing on distance plus a penalty for
// each request left out (kept in a bank and offered again at the next iteration) and a
// price for lateness (routes may be late while the search runs; the price adapts), in
// rounds that each start again, hot, from the best plan; a search that stalls within a
// round goes back to the best plan and heats again. Only complete plans on time become
// the best; such a plan that empties a route is always a new best, so the route count
// never grows. The phase first runs a few such searches from the plan it is given, each
// for a short share of it, and spends the rest on the best plan they found. Each
// iteration is one step of the limits; `iterations` counts them. On return the plan
// holds the best complete plan seen.
void improve_distance(const Instance& instance, Plan& plan, Rng& rng, const PhaseLimits& limits,
                      std::uint64_t& iterations);

// Puts the pending requests into the plan's routes, most urgent first by regret-k
// (k = 1 is plain greedy), with each insertion cost blurred by up to +-noise.
// Returns the requests that fit nowhere (left unserved), or nothing when the deadline
// passes first. With a positive `late_price` the routes must keep their segments:
// routes already late take requests at that price per unit of warp added, and what fits
// nowhere on time goes where it adds the least, so only a request over capacity
// everywhere is returned.
std::optional<std::vector<int>> insert_by_regret(const Instance& instance, Plan& plan,
                                                 std::vector<int> pending, int k, double noise,
                                                 Rng& rng, Clock::time_point deadline,
                                                 double late_price = 0.0);

}  // namespace dravon
