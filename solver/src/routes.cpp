/*
 * Keeps each route's timing, load and length in step with its node list, and a plan's total
 * distance and task-to-route index in step with its routes. Edits change a node list first, then
 * call refresh_route to rebuild the derived arrays, and add the change in route length to the
 * plan's total. The insertion searches read those arrays, so a route must be refreshed after an
 * edit before it is searched again. Dropping empty routes renumbers the rest, which makes route
 * indices held from before stale.
 */
#include "routes.h"

#include <algorithm>

namespace dravon {

Route make_route(const Instance& instance, const std::vector<int>& tasks) {
  Route route;
  route.nodes.reserve(tasks.size() + 2);
  route.nodes.push_back(0);
  route.nodes.insert(route.nodes.end(), tasks.begin(), tasks.end());
  route.nodes.push_back(0);
  refresh_route(instance, route);
  return route;
}

// Expects nodes to start and end with the depot. Both passes run in full even once a visit is late
// or overloaded, so the arrays and the distance always match the nodes.
bool refresh_route(const Instance& instance, Route& route) {
  const std::size_t size = route.nodes.size();
  route.start.resize(size);
  route.latest.resize(size);
  route.load.resize(size);
  const Task& depot = instance.tasks[0];
  route.start[0] = depot.earliest;
  route.load[0] = 0;
  route.distance = 0.0;
  bool feasible = true;
  for (std::size_t k = 1; k < size; ++k) {
    const int from = route.nodes[k - 1];
    const int to = route.nodes[k];
    const Task& task = instance.tasks[static_cast<std::size_t>(to)];
    route.distance += instance.distance(from, to);
    route.start[k] = start_after(instance, from, route.start[k - 1], to);
    route.load[k] = route.load[k - 1] + task.demand;
    // The closing depot carries the horizon end as its latest time.
    if (route.start[k] > task.latest || route.load[k] > instance.capacity) {
      feasible = false;
    }
  }
  route.latest[size - 1] = depot.latest;
  // Runs from the second-last position down to 0, since each value depends on the one after it. If
  // the next visit may start by 100, with 10 of service here and a leg of 20, this one must start
  // by 70, or by its own latest time if that is earlier.
  for (std::size_t k = size - 1; k-- > 0;) {
    route.latest[k] =
        latest_before(instance, route.nodes[k], route.nodes[k + 1], route.latest[k + 1]);
  }
  route.feasible = feasible;
  return feasible;
}

Plan make_empty_plan(const Instance& instance) {
  Plan plan;
  plan.route_of.assign(instance.tasks.size(), -1);
  return plan;
}

Insertion best_insertion(const Instance& instance, const Route& route, int route_index,
                         int pickup) {
  Insertion best;
  // best.cost is passed by reference, so each assignment to best also tightens the bound the walk
  // prunes with.
  walk_insertions_below(instance, route, pickup, best.cost, [&](int i, int j, double cost) {
    if (cost < best.cost) {
      best = Insertion{route_index, i, j, cost};
    }
    return true;
  });
  return best;
}

Insertion best_insertion(const Instance& instance, const Plan& plan, int pickup) {
  Insertion best;
  for (std::size_t r = 0; r < plan.routes.size(); ++r) {
    const Insertion candidate =
        best_insertion(instance, plan.routes[r], static_cast<int>(r), pickup);
    // A route with no feasible place yields infinite cost and never wins; on a tie the lower route
    // index stays.
    if (candidate.cost < best.cost) {
      best = candidate;
    }
  }
  return best;
}

bool can_insert(const Instance& instance, const Route& route, int pickup) {
  bool found = false;
  walk_insertions(instance, route, pickup, [&](int, int, double) {
    found = true;
    return false;
  });
  return found;
}

// The insertion must be a found one, since its route is used as an index at once.
bool apply_insertion(const Instance& instance, Plan& plan, const Insertion& insertion, int pickup) {
  Route& route = plan.routes[static_cast<std::size_t>(insertion.route)];
  const int delivery = instance.tasks[static_cast<std::size_t>(pickup)].delivery;
  const double before = route.distance;
  const auto pickup_at = route.nodes.begin() + insertion.after_pickup + 1;
  route.nodes.insert(pickup_at, pickup);
  // The extra 2 covers the pickup already inserted ahead. With nodes 0, 5, 6, 0 and positions 0
  // and 1, the pickup lands at index 1 and the delivery at index 3, giving 0, pickup, 5, delivery,
  // 6, 0.
  route.nodes.insert(route.nodes.begin() + insertion.after_delivery + 2, delivery);
  if (!refresh_route(instance, route)) {
    // The delivery sits further back, so erasing it first leaves the pickup's index valid.
    // route_of and the plan's distance have not been touched yet, so refreshing the route
    // completes the undo.
    route.nodes.erase(route.nodes.begin() + insertion.after_delivery + 2);
    route.nodes.erase(route.nodes.begin() + insertion.after_pickup + 1);
    refresh_route(instance, route);
    return false;
  }
  plan.route_of[static_cast<std::size_t>(pickup)] = insertion.route;
  plan.route_of[static_cast<std::size_t>(delivery)] = insertion.route;
  plan.distance += route.distance - before;
  return true;
}

int open_route(const Instance& instance, Plan& plan, int pickup) {
  const int delivery = instance.tasks[static_cast<std::size_t>(pickup)].delivery;
  plan.routes.push_back(make_route(instance, {pickup, delivery}));
  const int index = static_cast<int>(plan.routes.size()) - 1;
  plan.route_of[static_cast<std::size_t>(pickup)] = index;
  plan.route_of[static_cast<std::size_t>(delivery)] = index;
  plan.distance += plan.routes.back().distance;
  return index;
}

void remove_request(const Instance& instance, Plan& plan, int pickup) {
  remove_requests(instance, plan, {pickup});
}

void remove_requests(const Instance& instance, Plan& plan, const std::vector<int>& pickups) {
  std::vector<int> touched;
  for (const int pickup : pickups) {
    const int index = plan.route_of[static_cast<std::size_t>(pickup)];
    // Skips requests that are not served, and also a pickup listed twice, whose entry the first
    // pass has already set to -1.
    if (index < 0) {
      continue;
    }
    if (std::find(touched.begin(), touched.end(), index) == touched.end()) {
      touched.push_back(index);
    }
    plan.route_of[static_cast<std::size_t>(pickup)] = -1;
    plan.route_of[static_cast<std::size_t>(
        instance.tasks[static_cast<std::size_t>(pickup)].delivery)] = -1;
  }
  // The tasks taken out are those no longer on a route; one refresh per route then
  // serves however many requests left it.
  for (const int index : touched) {
    Route& route = plan.routes[static_cast<std::size_t>(index)];
    const double before = route.distance;
    std::erase_if(route.nodes, [&](int node) {
      // The depot's own route_of entry is -1 as well, so without the test for 0 both ends of the
      // route would be erased.
      return node != 0 && plan.route_of[static_cast<std::size_t>(node)] < 0;
    });
    refresh_route(instance, route);
    plan.distance += route.distance - before;
  }
}

void drop_empty_routes(Plan& plan) {
  std::erase_if(plan.routes, [](const Route& route) { return route.task_count() == 0; });
  // Erasing a route shifts the later ones down: if route 1 of 0, 1, 2 goes, the tasks of route 2
  // now belong to 1. The index is therefore rebuilt from scratch.
  std::fill(plan.route_of.begin(), plan.route_of.end(), -1);
  for (std::size_t r = 0; r < plan.routes.size(); ++r) {
    for (const int node : plan.routes[r].nodes) {
      if (node != 0) {
        plan.route_of[static_cast<std::size_t>(node)] = static_cast<int>(r);
      }
    }
  }
}

int pickup_of(const Instance& instance, int task) {
  const Task& t = instance.tasks[static_cast<std::size_t>(task)];
  // Only a pickup has a nonzero delivery field, which is how the two halves of a request are told
  // apart.
  return t.delivery != 0 ? task : t.pickup;
}

std::vector<int> requests_of(const Instance& instance, const Route& route) {
  std::vector<int> requests;
  for (const int node : route.nodes) {
    if (node != 0 && instance.tasks[static_cast<std::size_t>(node)].delivery != 0) {
      requests.push_back(node);
    }
  }
  return requests;
}

std::vector<int> served_requests(const Instance& instance, const Plan& plan) {
  std::vector<int> requests;
  for (const int pickup : instance.pickups) {
    // Testing the pickup is enough, as both halves of a request are put on and taken off together.
    if (plan.route_of[static_cast<std::size_t>(pickup)] >= 0) {
      requests.push_back(pickup);
    }
  }
  return requests;
}

RouteList to_route_list(const Plan& plan) {
  RouteList list;
  for (const Route& route : plan.routes) {
    if (route.task_count() > 0) {
      list.emplace_back(route.nodes.begin() + 1, route.nodes.end() - 1);
    }
  }
  return list;
}

double route_list_distance(const Instance& instance, const RouteList& routes) {
  double total = 0.0;
  for (const std::vector<int>& route : routes) {
    int previous = 0;
    double length = 0.0;
    for (const int id : route) {
      length += instance.distance(previous, id);
      previous = id;
    }
    // Each route is summed on its own before joining the total, in the same leg order as
    // refresh_route. The plan's running distance is built from differences and may deviate in the
    // last digits.
    length += instance.distance(previous, 0);
    total += length;
  }
  return total;
}

}  // namespace dravon
