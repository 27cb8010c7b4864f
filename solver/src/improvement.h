#pragma once

#include <cstdint>
#include <vector>

#include "incumbent.h"
#include "instance.h"
#include "phase_limits.h"
#include "rng.h"
#include "routes.h"

namespace dravon {

// Distance improvement at the route count route minimisation reached: ruin and recreate by
// strings (remove_strings, insert_greedily) under simulated annealing, many small steps
// rather than a few large ones. The phase opens with a block that also takes whole routes
// out, for a plan with fewer routes; then races several starts, the first from that
// block's plan and the others from copies with most requests moved by the ejection search
// of route minimisation, and spends the rest on the best of them. Each iteration is one
// step of the limits; `iterations` counts them. The route count never grows, and on return
// the plan holds the best complete plan seen. Each plan better than its run's best so far is
// offered to `incumbent`.
void improve_distance(const Instance& instance, Plan& plan, Rng& rng, const PhaseLimits& limits,
                      std::uint64_t& iterations, Incumbent* incumbent = nullptr);

}  // namespace dravon
