/*
 * Validates a list of routes in three passes and returns the message of the first violation it
 * meets. The coverage pass records the route and position of each task, the pairing pass compares
 * those places for pickup and delivery, and the last pass drives each route on the clock and adds
 * up its length. The order matters: the later passes use task ids as array indexes, and only the
 * coverage pass checks their range. The distance is compared last, once every route has passed.
 */
#include "checker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace dravon {

namespace {

// A route of -1 means the task has not been seen yet; the entry of the depot, task 0, keeps that
// value.
struct Place {
  int route = -1;
  int position = -1;
};

std::string format_number(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", value);
  return buffer;
}

// Every task id is known and served exactly once; fills the place of each task.
Result<Done> check_coverage(const Instance& instance, const RouteList& routes,
                            std::vector<Place>& places) {
  places.assign(instance.tasks.size(), Place{});
  for (std::size_t r = 0; r < routes.size(); ++r) {
    if (routes[r].empty()) {
      return Error{"route " + std::to_string(r + 1) + " is empty"};
    }
    for (std::size_t k = 0; k < routes[r].size(); ++k) {
      const int task = routes[r][k];
      // Task 0 is the depot, which a route list must leave out, so it is refused like a negative
      // id. The test has to precede the cast below, which would turn -1 into a huge index.
      if (task <= 0 || task >= instance.task_count()) {
        return Error{"route " + std::to_string(r + 1) + " names unknown task " +
                     std::to_string(task)};
      }
      Place& place = places[static_cast<std::size_t>(task)];
      if (place.route >= 0) {
        return Error{"task " + std::to_string(task) + " is served more than once"};
      }
      place = Place{static_cast<int>(r), static_cast<int>(k)};
    }
  }
  for (int task = 1; task < instance.task_count(); ++task) {
    if (places[static_cast<std::size_t>(task)].route < 0) {
      return Error{"task " + std::to_string(task) + " is not served"};
    }
  }
  return Done{};
}

Result<Done> check_pairing(const Instance& instance, const std::vector<Place>& places) {
  for (const int pickup : instance.pickups) {
    const int delivery = instance.tasks[static_cast<std::size_t>(pickup)].delivery;
    const Place& p = places[static_cast<std::size_t>(pickup)];
    const Place& d = places[static_cast<std::size_t>(delivery)];
    if (p.route != d.route) {
      return Error{"pickup " + std::to_string(pickup) + " and its delivery " +
                   std::to_string(delivery) + " are on different routes"};
    }
    // Positions can be compared only because the test above has shown that both tasks are on the
    // same route.
    if (d.position < p.position) {
      return Error{"delivery " + std::to_string(delivery) + " comes before its pickup " +
                   std::to_string(pickup)};
    }
  }
  return Done{};
}

// Capacity and time windows along one route; `length` receives its distance.
Result<Done> check_route(const Instance& instance, const std::vector<int>& route, int number,
                         double& length) {
  const Task& depot = instance.tasks[0];
  const Task* previous = &depot;
  double time = depot.earliest;
  long long load = 0;
  length = 0.0;
  for (const int id : route) {
    const Task& task = instance.tasks[static_cast<std::size_t>(id)];
    const double leg = euclidean(*previous, task);
    length += leg;
    // `time` is the start of service, so the previous service is added before the leg, and an
    // early vehicle waits. With service starting at 20, lasting 10 and a leg of 5, it arrives at
    // 35; if the window opens at 40, service starts at 40.
    time = std::max(task.earliest, time + previous->service + leg);
    if (time > task.latest) {
      return Error{"route " + std::to_string(number) + ": service at task " + std::to_string(id) +
                   " starts at " + format_number(time) + ", after its latest time " +
                   format_number(task.latest)};
    }
    // A delivery has the negated demand of its pickup, so the load falls there. It is tested after
    // each stop because the peak may lie anywhere along the route.
    load += task.demand;
    if (load > instance.capacity) {
      return Error{"route " + std::to_string(number) + ": load " + std::to_string(load) +
                   " after task " + std::to_string(id) + " exceeds the capacity " +
                   std::to_string(instance.capacity)};
    }
    previous = &task;
  }
  const double leg = euclidean(*previous, depot);
  length += leg;
  const double back = time + previous->service + leg;
  if (back > depot.latest) {
    return Error{"route " + std::to_string(number) + " returns to the depot at " +
                 format_number(back) + ", after its closing time " + format_number(depot.latest)};
  }
  return Done{};
}

}  // namespace

Result<Done> check_solution(const Instance& instance, const RouteList& routes,
                            double reported_distance) {
  std::vector<Place> places;
  Result<Done> status = check_coverage(instance, routes, places);
  if (!status.ok()) {
    return status;
  }
  status = check_pairing(instance, places);
  if (!status.ok()) {
    return status;
  }
  double total = 0.0;
  for (std::size_t r = 0; r < routes.size(); ++r) {
    double length = 0.0;
    status = check_route(instance, routes[r], static_cast<int>(r + 1), length);
    if (!status.ok()) {
      return status;
    }
    total += length;
  }
  // The negated form also refuses a reported distance that is NaN: comparisons with NaN are false,
  // so a plain `>` test would let it pass.
  if (!(std::fabs(total - reported_distance) <= kDistanceTolerance)) {
    return Error{"reported distance " + format_number(reported_distance) +
                 " differs from the recomputed " + format_number(total)};
  }
  return Done{};
}

}  // namespace dravon
