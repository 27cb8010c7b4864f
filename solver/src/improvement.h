#pragma once

#include <cstdint>

#include "instance.h"
#include "phase_limits.h"
#include "rng.h"
#include "routes.h"

namespace dravon {

// Ruin and recreate for distance: each iteration takes some requests out (at random,
// the costliest ones, a related group, or a whole route) and puts them back by greedy
// or regret insertion into the existing routes. Operators are picked by adaptive
// weights; candidates are accepted by simulated annealing on distance. A candidate that
// leaves a request out is dropped, one that empties a route is always taken, so the
// route count never grows. Each iteration is one step of the limits; `iterations`
// counts them. On return the plan holds the best plan seen.
void improve_distance(const Instance& instance, Plan& plan, Rng& rng, const PhaseLimits& limits,
                      std::uint64_t& iterations);

// Puts the pending requests into the plan's routes, most urgent first by regret-k
// (k = 1 is plain greedy), with each insertion cost blurred by up to +-noise.
// Returns false as soon as one of them fits nowhere, or when the deadline passes.
bool insert_by_regret(const Instance& instance, Plan& plan, std::vector<int> pending, int k,
                      double noise, Rng& rng, Clock::time_point deadline);

}  // namespace dravon
