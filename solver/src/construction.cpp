/*
 * Builds a first plan with one of five heuristics, selected in construct. Each starts from an
 * empty plan and grows it through open_route and apply_insertion, with best_insertion pricing the
 * candidates; they differ in the order of the requests and in which routes are tried. The loops
 * test the deadline as they go and, once it has passed, give each remaining request its own route,
 * so none is dropped. Only the sweep draws random numbers; the others depend on the instance and
 * on when the deadline strikes.
 */
#include "construction.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dravon {

namespace {

bool past(Clock::time_point deadline) {
  return Clock::now() >= deadline;
}

// Cheapest insertion over all routes, or a route of its own. Once the deadline has
// passed every request gets its own route: always feasible, and instant.
void insert_or_open(const Instance& instance, Plan& plan, int pickup, Clock::time_point deadline) {
  if (past(deadline)) {
    open_route(instance, plan, pickup);
    return;
  }
  const Insertion best = best_insertion(instance, plan, pickup);
  // apply_insertion can refuse even a position that was found, and the request must still end up
  // in the plan, so both failures lead to a new route.
  if (!best.found() || !apply_insertion(instance, plan, best, pickup)) {
    open_route(instance, plan, pickup);
  }
}

Plan insert_in_order(const Instance& instance, const std::vector<int>& order,
                     Clock::time_point deadline) {
  Plan plan = make_empty_plan(instance);
  for (const int pickup : order) {
    insert_or_open(instance, plan, pickup, deadline);
  }
  return plan;
}

// Returns an index into `requests`, not a task id, and the first one on a tie. The list must not
// be empty, since index 0 is returned without looking.
int farthest_from_depot(const Instance& instance, const std::vector<int>& requests) {
  std::size_t best = 0;
  for (std::size_t k = 1; k < requests.size(); ++k) {
    if (instance.distance(0, requests[k]) > instance.distance(0, requests[best])) {
      best = k;
    }
  }
  return static_cast<int>(best);
}

// Fills the hole with the last item, which takes constant time but changes the order, so indexes
// taken before the call are no longer valid.
void erase_at(std::vector<int>& items, std::size_t index) {
  items[index] = items.back();
  items.pop_back();
}

// Only the route opened last is ever extended: once nothing more fits, it is closed for good and
// the next seed opens another. Each round of the inner loop prices all unrouted requests against
// that route again, since the last insertion changed it.
Plan route_by_route(const Instance& instance, Clock::time_point deadline) {
  Plan plan = make_empty_plan(instance);
  std::vector<int> unrouted = instance.pickups;
  while (!unrouted.empty()) {
    if (past(deadline)) {
      for (const int pickup : unrouted) {
        open_route(instance, plan, pickup);
      }
      break;
    }
    const std::size_t seed = static_cast<std::size_t>(farthest_from_depot(instance, unrouted));
    const int route = open_route(instance, plan, unrouted[seed]);
    erase_at(unrouted, seed);
    for (;;) {
      Insertion best;
      std::size_t chosen = 0;
      for (std::size_t k = 0; k < unrouted.size(); ++k) {
        if (past(deadline)) {
          // Dropping the best candidate so far makes found() fail below, which ends the inner
          // loop; the outer loop then sees the deadline and opens routes for the rest.
          best = Insertion{};
          break;
        }
        const Insertion candidate = best_insertion(
            instance, plan.routes[static_cast<std::size_t>(route)], route, unrouted[k]);
        if (candidate.cost < best.cost) {
          best = candidate;
          chosen = k;
        }
      }
      if (!best.found() || !apply_insertion(instance, plan, best, unrouted[chosen])) {
        break;
      }
      erase_at(unrouted, chosen);
    }
  }
  return plan;
}

// Best insertion of each pending request into each route, refreshed only for the route
// that changed, so a full regret construction costs about one pass per insertion.
struct InsertionTable {
  // pending[k] and cells[k] describe the same request, so entries must be added, moved and removed
  // in both together.
  std::vector<int> pending;
  std::vector<std::vector<Insertion>> cells;  // cells[request][route]
  Clock::time_point deadline;                 // after it, cells are left empty
};

// Past the deadline the empty cell reads as "does not fit", which spares the remaining pricing;
// regret_parallel then leaves its loop at its own deadline test.
Insertion table_cell(const Instance& instance, const Plan& plan, const InsertionTable& table,
                     int route, int pickup) {
  if (past(table.deadline)) {
    return Insertion{};
  }
  return best_insertion(instance, plan.routes[static_cast<std::size_t>(route)], route, pickup);
}

// The new column lands at the end of each row, so routes must be added in the order of their
// index, one column each. Otherwise cells[k][route] would belong to another route.
void add_route_column(const Instance& instance, const Plan& plan, InsertionTable& table,
                      int route) {
  for (std::size_t k = 0; k < table.pending.size(); ++k) {
    table.cells[k].push_back(table_cell(instance, plan, table, route, table.pending[k]));
  }
}

void refresh_route_column(const Instance& instance, const Plan& plan, InsertionTable& table,
                          int route) {
  for (std::size_t k = 0; k < table.pending.size(); ++k) {
    table.cells[k][static_cast<std::size_t>(route)] =
        table_cell(instance, plan, table, route, table.pending[k]);
  }
}

// Index of the pending request with the largest regret-2 value, or -1 if none fits.
// A request with a single feasible route beats every request with two.
int pick_by_regret(const InsertionTable& table) {
  int chosen = -1;
  double chosen_regret = -1.0;
  double chosen_cost = kInfinity;
  // Regret is the extra cost of losing the best route. Costs 5, 9 and 20 give 9 - 5 = 4, while 7
  // and 8 give 1, so the first request is picked although both fit. Equal regrets go to the
  // cheaper insertion.
  for (std::size_t k = 0; k < table.pending.size(); ++k) {
    double first = kInfinity;
    double second = kInfinity;
    for (const Insertion& cell : table.cells[k]) {
      if (cell.cost < first) {
        second = first;
        first = cell.cost;
      } else if (cell.cost < second) {
        second = cell.cost;
      }
    }
    if (first == kInfinity) {
      continue;
    }
    // The large constant stands in for an infinite regret, so that several requests with a single
    // route left still compare equal and are ranked by cost.
    const double regret = second == kInfinity ? 1e12 : second - first;
    if (regret > chosen_regret || (regret == chosen_regret && first < chosen_cost)) {
      chosen = static_cast<int>(k);
      chosen_regret = regret;
      chosen_cost = first;
    }
  }
  return chosen;
}

// Needs at least one cell. The caller has it from pick_by_regret, which picks only requests with a
// finite cost in some route.
const Insertion& cheapest_cell(const std::vector<Insertion>& cells) {
  std::size_t best = 0;
  for (std::size_t r = 1; r < cells.size(); ++r) {
    if (cells[r].cost < cells[best].cost) {
      best = r;
    }
  }
  return cells[best];
}

void take_pending(InsertionTable& table, std::size_t k) {
  table.pending[k] = table.pending.back();
  table.pending.pop_back();
  table.cells[k] = std::move(table.cells.back());
  table.cells.pop_back();
}

// How many routes the demand would fill if nothing were delivered on the way: a
// reasonable number of routes to grow in parallel, though no bound.
int demand_route_estimate(const Instance& instance) {
  long long demand = 0;
  for (const int pickup : instance.pickups) {
    demand += instance.tasks[static_cast<std::size_t>(pickup)].demand;
  }
  if (instance.capacity <= 0 || instance.pickups.empty()) {
    return 1;
  }
  // Rounds up: a demand of 250 with capacity 100 gives (250 + 99) / 100 = 3 routes. A total demand
  // of zero still yields one.
  return std::max(1, static_cast<int>((demand + instance.capacity - 1) / instance.capacity));
}

// Seeds for parallel construction: first the request farthest from the depot, then
// each time the request whose pickup is farthest from all seeds so far.
std::vector<int> spread_seeds(const Instance& instance, int count) {
  std::vector<int> seeds;
  std::vector<double> gap(instance.pickups.size(), kInfinity);
  for (std::size_t k = 0; k < instance.pickups.size(); ++k) {
    // The first gaps are distances to the depot, and they stay in the minimum taken below. A
    // request 10 from the depot and 30 from the first seed keeps a gap of 10, so seeds spread away
    // from the depot as well as from each other.
    gap[k] = instance.distance(0, instance.pickups[k]);
  }
  while (static_cast<int>(seeds.size()) < count) {
    const std::size_t far =
        static_cast<std::size_t>(std::max_element(gap.begin(), gap.end()) - gap.begin());
    if (gap[far] < 0.0) {
      break;
    }
    const int seed = instance.pickups[far];
    seeds.push_back(seed);
    for (std::size_t k = 0; k < instance.pickups.size(); ++k) {
      // A gap of -1 marks a request already used as a seed. Real distances are never negative, so
      // a negative maximum means that all are used, and the loop stops even if `count` is larger
      // than the number of requests.
      gap[k] = k == far || gap[k] < 0.0
                   ? -1.0
                   : std::min(gap[k], instance.distance(seed, instance.pickups[k]));
    }
  }
  return seeds;
}

Plan regret_parallel(const Instance& instance, int initial_routes, Clock::time_point deadline) {
  Plan plan = make_empty_plan(instance);
  const std::vector<int> seeds = spread_seeds(instance, initial_routes);
  for (const int seed : seeds) {
    open_route(instance, plan, seed);
  }
  InsertionTable table{{}, {}, deadline};
  for (const int pickup : instance.pickups) {
    // The seeds already have a route, so they must not be offered a second time.
    if (plan.route_of[static_cast<std::size_t>(pickup)] < 0) {
      table.pending.push_back(pickup);
    }
  }
  table.cells.resize(table.pending.size());
  for (int r = 0; r < static_cast<int>(plan.routes.size()); ++r) {
    add_route_column(instance, plan, table, r);
  }
  while (!table.pending.empty()) {
    if (past(deadline)) {
      for (const int pickup : table.pending) {
        open_route(instance, plan, pickup);
      }
      break;
    }
    const int k = pick_by_regret(table);
    // No pending request fits any route, so the one farthest from the depot opens a new one. It
    // leaves the table first, so that the new column is priced only for requests still waiting.
    if (k < 0) {
      const std::size_t seed =
          static_cast<std::size_t>(farthest_from_depot(instance, table.pending));
      const int pickup = table.pending[seed];
      take_pending(table, seed);
      add_route_column(instance, plan, table, open_route(instance, plan, pickup));
      continue;
    }
    const std::size_t index = static_cast<std::size_t>(k);
    // This must be a copy: cheapest_cell returns a reference into the table row that take_pending
    // is about to overwrite or remove. The pickup id is copied for the same reason.
    const Insertion insertion = cheapest_cell(table.cells[index]);
    const int pickup = table.pending[index];
    take_pending(table, index);
    if (!apply_insertion(instance, plan, insertion, pickup)) {
      add_route_column(instance, plan, table, open_route(instance, plan, pickup));
      continue;
    }
    // The insertion changed this route alone, so the cells of the other routes still hold.
    refresh_route_column(instance, plan, table, insertion.route);
  }
  return plan;
}

Plan sweep(const Instance& instance, Rng& rng, Clock::time_point deadline) {
  const Task& depot = instance.tasks[0];
  const double offset = uniform_unit(rng) * 2.0 * std::numbers::pi;
  std::vector<std::pair<double, int>> by_angle;
  for (const int pickup : instance.pickups) {
    const Task& task = instance.tasks[static_cast<std::size_t>(pickup)];
    double angle = std::atan2(task.y - depot.y, task.x - depot.x) - offset;
    // Brings the angle back to zero or above, so that the sweep starts at the random offset and
    // runs once around. An angle of 1.0 with offset 3.0 becomes -2.0 and then about 4.28, near the
    // end of the order.
    while (angle < 0.0) {
      angle += 2.0 * std::numbers::pi;
    }
    by_angle.emplace_back(angle, pickup);
  }
  // Pairs compare by angle first and task id second, so pickups in the same direction have a fixed
  // order.
  std::sort(by_angle.begin(), by_angle.end());
  Plan plan = make_empty_plan(instance);
  for (const auto& [angle, pickup] : by_angle) {
    // The newest route is tried alone first, even when an older one would be cheaper, which keeps
    // neighbours in angle together. Only a request that does not fit there is priced against all
    // routes.
    if (!plan.routes.empty() && !past(deadline)) {
      const int newest = static_cast<int>(plan.routes.size()) - 1;
      const Insertion here = best_insertion(instance, plan.routes.back(), newest, pickup);
      if (here.found() && apply_insertion(instance, plan, here, pickup)) {
        continue;
      }
    }
    insert_or_open(instance, plan, pickup, deadline);
  }
  return plan;
}

std::vector<int> by_delivery_deadline(const Instance& instance) {
  std::vector<int> order = instance.pickups;
  // The sort is stable, so requests with equal delivery deadlines stay in the order of
  // instance.pickups.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const double da =
        instance
            .tasks[static_cast<std::size_t>(instance.tasks[static_cast<std::size_t>(a)].delivery)]
            .latest;
    const double db =
        instance
            .tasks[static_cast<std::size_t>(instance.tasks[static_cast<std::size_t>(b)].delivery)]
            .latest;
    return da < db;
  });
  return order;
}

}  // namespace

Plan construct(const Instance& instance, Method method, Rng& rng, Clock::time_point deadline) {
  switch (method) {
    case Method::kLegacy:
      return insert_in_order(instance, instance.pickups, deadline);
    case Method::kLu2006:
      return route_by_route(instance, deadline);
    case Method::kRopke2006:
      return regret_parallel(instance, demand_route_estimate(instance), deadline);
    case Method::kCluster2004:
      return sweep(instance, rng, deadline);
    case Method::kHosny2012:
      return insert_in_order(instance, by_delivery_deadline(instance), deadline);
  }
  return insert_in_order(instance, instance.pickups, deadline);
}

}  // namespace dravon
