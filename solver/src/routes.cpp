#include "routes.h"

#include <algorithm>

namespace dravon {

namespace {

void refresh_segments(const Instance& instance, Route& route) {
  const std::size_t size = route.nodes.size();
  route.head.resize(size);
  route.tail.resize(size);
  route.head[0] = node_segment(instance, route.nodes[0]);
  for (std::size_t k = 1; k < size; ++k) {
    route.head[k] = merge(instance, route.head[k - 1], node_segment(instance, route.nodes[k]));
  }
  route.tail[size - 1] = node_segment(instance, route.nodes[size - 1]);
  for (std::size_t k = size - 1; k-- > 0;) {
    route.tail[k] = merge(instance, node_segment(instance, route.nodes[k]), route.tail[k + 1]);
  }
}

}  // namespace

Route make_route(const Instance& instance, const std::vector<int>& tasks) {
  Route route;
  route.nodes.reserve(tasks.size() + 2);
  route.nodes.push_back(0);
  route.nodes.insert(route.nodes.end(), tasks.begin(), tasks.end());
  route.nodes.push_back(0);
  refresh_route(instance, route);
  return route;
}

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
  // A second clock that starts late visits at their latest time, as a segment does; the
  // time it gives back is the route's warp.
  double clock = depot.earliest;
  route.warp = 0.0;
  for (std::size_t k = 1; k < size; ++k) {
    const int from = route.nodes[k - 1];
    const int to = route.nodes[k];
    const Task& task = instance.tasks[static_cast<std::size_t>(to)];
    const double leg = instance.distance(from, to);
    route.distance += leg;
    route.start[k] =
        std::max(task.earliest,
                 route.start[k - 1] + instance.tasks[static_cast<std::size_t>(from)].service + leg);
    route.load[k] = route.load[k - 1] + task.demand;
    clock = std::max(task.earliest,
                     clock + instance.tasks[static_cast<std::size_t>(from)].service + leg);
    if (clock > task.latest) {
      route.warp += clock - task.latest;
      clock = task.latest;
    }
    // The closing depot carries the horizon end as its latest time.
    if (route.start[k] > task.latest || route.load[k] > instance.capacity) {
      feasible = false;
    }
  }
  route.latest[size - 1] = depot.latest;
  for (std::size_t k = size - 1; k-- > 0;) {
    const int here = route.nodes[k];
    const Task& task = instance.tasks[static_cast<std::size_t>(here)];
    route.latest[k] = std::min(task.latest, route.latest[k + 1] - task.service -
                                                instance.distance(here, route.nodes[k + 1]));
  }
  route.feasible = feasible;
  if (route.keeps_segments) {
    refresh_segments(instance, route);
  }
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
  walk_insertions_below(instance, route, pickup, best.cost, [&](int i, int j, double cost) {
    if (cost < best.cost) {
      best = Insertion{route_index, i, j, cost};
    }
    return true;
  });
  return best;
}

Insertion best_late_insertion(const Instance& instance, const Route& route, int route_index,
                              int pickup, double price) {
  Insertion best;
  walk_late_insertions_below(instance, route, pickup, price, best.cost,
                             [&](int i, int j, double cost) {
                               if (cost < best.cost) {
                                 best = Insertion{route_index, i, j, cost};
                               }
                               return true;
                             });
  return best;
}

namespace {

// The cheapest of `in_route(route, index)` over the plan's routes.
template <typename InRoute>
Insertion cheapest_over_routes(const Plan& plan, InRoute&& in_route) {
  Insertion best;
  for (std::size_t r = 0; r < plan.routes.size(); ++r) {
    const Insertion candidate = in_route(plan.routes[r], static_cast<int>(r));
    if (candidate.cost < best.cost) {
      best = candidate;
    }
  }
  return best;
}

}  // namespace

Insertion best_insertion(const Instance& instance, const Plan& plan, int pickup) {
  return cheapest_over_routes(plan, [&](const Route& route, int index) {
    return best_insertion(instance, route, index, pickup);
  });
}

Insertion best_late_insertion(const Instance& instance, const Plan& plan, int pickup,
                              double price) {
  return cheapest_over_routes(plan, [&](const Route& route, int index) {
    return best_late_insertion(instance, route, index, pickup, price);
  });
}

bool can_insert(const Instance& instance, const Route& route, int pickup) {
  bool found = false;
  walk_insertions(instance, route, pickup, [&](int, int, double) {
    found = true;
    return false;
  });
  return found;
}

bool apply_insertion(const Instance& instance, Plan& plan, const Insertion& insertion, int pickup,
                     bool allow_late) {
  Route& route = plan.routes[static_cast<std::size_t>(insertion.route)];
  const int delivery = instance.tasks[static_cast<std::size_t>(pickup)].delivery;
  const double before = route.distance;
  const auto pickup_at = route.nodes.begin() + insertion.after_pickup + 1;
  route.nodes.insert(pickup_at, pickup);
  route.nodes.insert(route.nodes.begin() + insertion.after_delivery + 2, delivery);
  if (!refresh_route(instance, route) && !allow_late) {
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
      return node != 0 && plan.route_of[static_cast<std::size_t>(node)] < 0;
    });
    refresh_route(instance, route);
    plan.distance += route.distance - before;
  }
}

void keep_segments(const Instance& instance, Plan& plan, bool keep) {
  for (Route& route : plan.routes) {
    route.keeps_segments = keep;
    if (keep) {
      refresh_route(instance, route);
    } else {
      route.head.clear();
      route.tail.clear();
    }
  }
}

bool plan_feasible(const Plan& plan) {
  return std::all_of(plan.routes.begin(), plan.routes.end(),
                     [](const Route& route) { return route.feasible; });
}

double plan_warp(const Plan& plan) {
  double warp = 0.0;
  for (const Route& route : plan.routes) {
    warp += route.warp;
  }
  return warp;
}

void drop_empty_routes(Plan& plan) {
  std::erase_if(plan.routes, [](const Route& route) { return route.task_count() == 0; });
  std::fill(plan.route_of.begin(), plan.route_of.end(), -1);
  for (std::size_t r = 0; r < plan.routes.size(); ++r) {
    for (const int node : plan.routes[r].nodes) {
      if (node != 0) {
        plan.route_of[static_cast<std::size_t>(node)] = static_cast<int>(r);
      }
    }
  }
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
    length += instance.distance(previous, 0);
    total += length;
  }
  return total;
}

}  // namespace dravon
