#pragma once

#include <cstdint>
#include <vector>

#include "incumbent.h"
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

// Takes the smaller of two random routes out of the plan and returns its requests.
std::vector<int> take_out_route(const Instance& instance, Plan& plan, Rng& rng);

// Fewer routes first, then shorter.
bool better(const Plan& a, const Plan& b);

struct StringSearch {
  const Instance& instance;
  NearestTasks nearest;
  double bank_price = 0.0;         // per request in the bank; only take-outs fill the bank
  Incumbent* incumbent = nullptr;  // offered every plan better than the run's best so far
};

// One annealing run of string ruins and greedy insertion from `plan`, which ends holding the
// best complete plan seen (the route count never grows; emptied routes are dropped). With
// `take_outs`, whole routes are taken out at set points of the run, their requests banked at
// the search's price until they fit. Each iteration is one step of the limits; `iterations`
// counts them.
void anneal_strings(const StringSearch& search, Plan& plan, Rng& rng, const PhaseLimits& limits,
                    bool take_outs, std::uint64_t& iterations);

}  // namespace dravon
