#pragma once

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "checker.h"
#include "instance.h"

namespace dravon {

// A route with the derived data that lets an insertion be judged without walking the
// whole route: service start, load and the latest start that keeps the rest on time.
struct Route {
  std::vector<int> nodes;      // depot, tasks..., depot
  std::vector<double> start;   // service start at each position
  std::vector<double> latest;  // latest service start at each position that keeps the rest feasible
  std::vector<int> load;       // load after serving each position
  double distance = 0.0;
  bool feasible = true;  // every visit on time and the load within capacity

  int task_count() const { return static_cast<int>(nodes.size()) - 2; }
};

// Service start at `to` when `from` was served from `from_start`, in the checker's
// expression and order, so that a route judged with it the checker judges alike.
inline double start_after(const Instance& instance, int from, double from_start, int to) {
  const double ready = from_start + instance.tasks[static_cast<std::size_t>(from)].service +
                       instance.distance(from, to);
  return std::max(instance.tasks[static_cast<std::size_t>(to)].earliest, ready);
}

// Latest service start at `here` that still lets `next` start by `next_latest`.
inline double latest_before(const Instance& instance, int here, int next, double next_latest) {
  const Task& task = instance.tasks[static_cast<std::size_t>(here)];
  return std::min(task.latest, next_latest - task.service - instance.distance(here, next));
}

// The search's working solution. Empty routes may exist between steps; they are
// removed before a plan is compared or reported.
struct Plan {
  std::vector<Route> routes;
  std::vector<int> route_of;  // per task: index of its route, -1 when not served
  double distance = 0.0;
};

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Distances are rounded sums of square roots, so the triangle inequality may fail by a
// few ulps; pruning by a cost bound allows this much.
inline constexpr double kBoundSlack = 1e-9;

// Where to put a request: the pickup goes after position after_pickup of the route,
// the delivery after position after_delivery (counted before the pickup is inserted;
// equal values put the delivery right behind the pickup).
struct Insertion {
  int route = -1;
  int after_pickup = -1;
  int after_delivery = -1;
  double cost = kInfinity;

  bool found() const { return route >= 0; }
};

Route make_route(const Instance& instance, const std::vector<int>& tasks);

// Recomputes the derived data from the nodes; returns whether the route is feasible.
// The forward pass uses the same expression as the checker, so a route this accepts
// the checker accepts too.
bool refresh_route(const Instance& instance, Route& route);

Plan make_empty_plan(const Instance& instance);

// Calls visit(after_pickup, after_delivery, cost) for every feasible insertion of the
// request into the route, until visit returns false. The walk stops early once the
// pickup or the carried load can no longer be on time: service starts only move later
// along a route, and the triangle inequality keeps detours from helping.
//
// Positions whose pickup detour alone exceeds `bound` are skipped: the delivery's detour
// never makes an insertion cheaper. The bound is read again at every pickup position, so
// a visitor that lowers it (to the cheapest cost seen) prunes the rest of the walk.
template <typename Visit>
void walk_insertions_below(const Instance& instance, const Route& route, int pickup,
                           const double& bound, Visit&& visit) {
  const Task& p = instance.tasks[static_cast<std::size_t>(pickup)];
  const int delivery = p.delivery;
  const Task& d = instance.tasks[static_cast<std::size_t>(delivery)];
  const std::vector<int>& nodes = route.nodes;
  const int last = route.task_count();
  const double pickup_to_delivery = instance.distance(pickup, delivery);
  for (int i = 0; i <= last; ++i) {
    const int a = nodes[static_cast<std::size_t>(i)];
    const int b = nodes[static_cast<std::size_t>(i) + 1];
    const Task& ta = instance.tasks[static_cast<std::size_t>(a)];
    const double at_pickup = std::max(p.earliest, route.start[static_cast<std::size_t>(i)] +
                                                      ta.service + instance.distance(a, pickup));
    if (at_pickup > p.latest) {
      return;
    }
    if (route.load[static_cast<std::size_t>(i)] + p.demand > instance.capacity) {
      continue;
    }
    const double pickup_detour =
        instance.distance(a, pickup) + instance.distance(pickup, b) - instance.distance(a, b);
    // The slack keeps rounding in the triangle inequality from skipping an exact tie.
    if (pickup_detour > bound + kBoundSlack) {
      continue;
    }
    const double at_delivery = std::max(d.earliest, at_pickup + p.service + pickup_to_delivery);
    if (at_delivery <= d.latest) {
      const double at_b = std::max(instance.tasks[static_cast<std::size_t>(b)].earliest,
                                   at_delivery + d.service + instance.distance(delivery, b));
      if (at_b <= route.latest[static_cast<std::size_t>(i) + 1]) {
        const double cost = instance.distance(a, pickup) + pickup_to_delivery +
                            instance.distance(delivery, b) - instance.distance(a, b);
        if (!visit(i, i, cost)) {
          return;
        }
      }
    }
    int previous = pickup;
    double at_previous = at_pickup;
    for (int k = i + 1; k <= last; ++k) {
      const int node = nodes[static_cast<std::size_t>(k)];
      const Task& tk = instance.tasks[static_cast<std::size_t>(node)];
      const double at_k = std::max(
          tk.earliest, at_previous + instance.tasks[static_cast<std::size_t>(previous)].service +
                           instance.distance(previous, node));
      if (at_k > route.latest[static_cast<std::size_t>(k)] ||
          route.load[static_cast<std::size_t>(k)] + p.demand > instance.capacity) {
        break;
      }
      const double at_del =
          std::max(d.earliest, at_k + tk.service + instance.distance(node, delivery));
      if (at_del > d.latest) {
        break;
      }
      const int next = nodes[static_cast<std::size_t>(k) + 1];
      const double at_next = std::max(instance.tasks[static_cast<std::size_t>(next)].earliest,
                                      at_del + d.service + instance.distance(delivery, next));
      if (at_next <= route.latest[static_cast<std::size_t>(k) + 1]) {
        const double cost = pickup_detour + instance.distance(node, delivery) +
                            instance.distance(delivery, next) - instance.distance(node, next);
        if (!visit(i, k, cost)) {
          return;
        }
      }
      previous = node;
      at_previous = at_k;
    }
  }
}

template <typename Visit>
void walk_insertions(const Instance& instance, const Route& route, int pickup, Visit&& visit) {
  walk_insertions_below(instance, route, pickup, kInfinity, std::forward<Visit>(visit));
}

// Cheapest feasible insertion of the request into one route (route index recorded).
Insertion best_insertion(const Instance& instance, const Route& route, int route_index, int pickup);

// Cheapest feasible insertion over all routes of the plan.
Insertion best_insertion(const Instance& instance, const Plan& plan, int pickup);

bool can_insert(const Instance& instance, const Route& route, int pickup);

// Applies an insertion found by the walk. Returns false and leaves the plan unchanged
// if the forward pass disagrees, which only rounding at an exact tie can cause.
bool apply_insertion(const Instance& instance, Plan& plan, const Insertion& insertion, int pickup);

// Puts a request on a new route of its own; returns the route index.
int open_route(const Instance& instance, Plan& plan, int pickup);

// Takes a request off its route (the route stays, possibly empty).
void remove_request(const Instance& instance, Plan& plan, int pickup);

// Takes several requests off their routes, refreshing each route they leave once.
void remove_requests(const Instance& instance, Plan& plan, const std::vector<int>& pickups);

// Drops empty routes and renumbers route_of.
void drop_empty_routes(Plan& plan);

// The pickup of the request a task belongs to: the task itself or its partner.
int pickup_of(const Instance& instance, int task);

// Pickups of the requests on a route, in route order.
std::vector<int> requests_of(const Instance& instance, const Route& route);

// Pickups of the requests that are served, in instance order.
std::vector<int> served_requests(const Instance& instance, const Plan& plan);

RouteList to_route_list(const Plan& plan);

// Sum of the legs in route order, from the distance matrix; this is the figure we report.
double route_list_distance(const Instance& instance, const RouteList& routes);

}  // namespace dravon
