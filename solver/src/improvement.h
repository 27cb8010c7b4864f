#pragma once

#include <cstdint>
#include <vector>

#include "instance.h"
#include "phase_limits.h"
#include "rng.h"
#include "routes.h"

namespace dravon {

// Per task, the other tasks nearest to it, nearest first, at most a hundred (the depot,
// task 0, has an empty list).
using NearestTasks = std::vector<std::vector<int>>;
NearestTasks nearest_tasks(const Instance& instance);

// Takes strings of consecutive visits out of a few routes near a random served task, each
// visit with its partner wherever that is on the route, and returns the pickups of the
// requests taken out. At most `longest` visits per string; `mean` visits in all on average.
std::vector<int> remove_strings(const Instance& instance, Plan& plan, const NearestTasks& nearest,
                                double mean, double longest, Rng& rng);

// Puts the requests back one after the other, in one of a few orders chosen at random, each at
// its cheapest feasible place over all routes, every place passed over with probability
// `blink`. Without `left_out`, stops at the first request that fits nowhere and returns false;
// with it, collects such requests there and places the rest.
bool insert_greedily(const Instance& instance, Plan& plan, std::vector<int> pending, double blink,
                     Rng& rng, std::vector<int>* left_out);

// Distance improvement at the route count route minimisation reached: ruin and recreate by
// strings (remove_strings, insert_greedily) under simulated annealing, many small steps
// rather than a few large ones. The phase opens with a block that also takes whole routes
// out, for a plan with fewer routes; then races several starts, the first from that
// block's plan and the others from copies with most requests moved by the ejection search
// of route minimisation, and spends the rest on the best of them. Each iteration is one
// step of the limits; `iterations` counts them. The route count never grows, and on return
// the plan holds the best complete plan seen.
void improve_distance(const Instance& instance, Plan& plan, Rng& rng, const PhaseLimits& limits,
                      std::uint64_t& iterations);

}  // namespace dravon
