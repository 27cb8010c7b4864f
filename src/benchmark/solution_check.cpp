/*
 * Recomputes a printed solution from its instance and reports the first thing that does not hold.
 * first_fault runs the checks, each of which returns nothing or a finished message. Their order is
 * a precondition, not only a matter of which fault is named: check_known makes every task number a
 * valid index into the instance, and check_coverage then fills the table of places that check_pair
 * reads. The recomputed distance is handed out as soon as the numbers are known to be valid, so it
 * survives a later fault. Task 0 is the depot throughout.
 */
#include "benchmark/solution_check.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/run_result.h"
#include "platform/text.h"

namespace sorvik {

namespace {

// Relative to the printed distance: for 1000000 it allows a difference of 1, however many decimals
// were printed.
constexpr double kRelativeTolerance = 1e-6;

// Where a task of the solution is: its route's index and its position on it.
struct Place {
  std::size_t route = 0;
  std::size_t position = 0;
  // Needed because route 0, position 0 is also a real place, so the two indexes cannot mark an
  // empty entry.
  bool placed = false;
};

std::string trimmed_fixed(double value, int decimals) {
  std::string text = format_fixed(value, decimals);
  // Only zeros after a decimal point may go: "12.50" becomes "12.5" and "12.00" becomes "12", but
  // "100" must not shrink to "1". The point itself is no zero, so the search for the last other
  // character always finds one.
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
      text.pop_back();
    }
  }
  return text;
}

// Two numbers of a message, with two decimals, or as many more as it takes to tell them apart
// (an arrival a hair after a latest time must not read as equal to it).
std::pair<std::string, std::string> apart(double a, double b) {
  // For 100.004 and 100, two decimals give "100" twice and three give "100.004" and "100". The
  // stop at nine decimals ends the loop for numbers that are equal or differ by less than that can
  // show.
  for (int decimals = 2;; ++decimals) {
    std::string first = trimmed_fixed(a, decimals);
    std::string second = trimmed_fixed(b, decimals);
    if (first != second || decimals == 9) {
      return {std::move(first), std::move(second)};
    }
  }
}

double leg(const InstanceTask& from, const InstanceTask& to) {
  const double dx = from.x - to.x;
  const double dy = from.y - to.y;
  return std::sqrt(dx * dx + dy * dy);
}

// The power of ten of the last digit a distance was printed with: -2 for "828.94" and for
// "8.2894e2", 0 for "829".
int last_digit_place(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    text.remove_prefix(1);
  }
  const std::size_t e = text.find_first_of("eE");
  // Without an exponent `e` is npos, and the mantissa is the whole text.
  const std::string_view mantissa = text.substr(0, e);
  const std::size_t point = mantissa.find('.');
  const auto decimals =
      static_cast<int>(point == std::string_view::npos ? 0 : mantissa.size() - point - 1);
  long exponent = 0;
  if (e != std::string_view::npos) {
    // Beyond a few hundred the distance itself is 0 or infinite; the place no longer matters.
    exponent = std::clamp(std::strtol(std::string(text.substr(e + 1)).c_str(), nullptr, 10), -1000L,
                          1000L);
  }
  // "8.2894e2" has four decimals and exponent 2, giving 2 - 4 = -2; "1e3" gives 3, a last digit
  // worth a thousand.
  return static_cast<int>(exponent) - decimals;
}

std::string route_name(const PrintedSolution& solution, std::size_t route) {
  // Messages use the number the solver printed, not the index, so `numbers` must hold one entry
  // for each route.
  return "route " + std::to_string(solution.numbers[route]);
}

std::string task_role(const PdptwInstance& instance, std::int64_t task) {
  const InstanceTask& of = instance.tasks[static_cast<std::size_t>(task)];
  // A nonzero `delivery` marks a pickup and a nonzero `pickup` marks a delivery. A request goes by
  // its pickup's number: if task 3 is delivered by task 75, both are described as request 3.
  if (of.delivery != 0) {
    return "task " + std::to_string(task) + " (pickup of request " + std::to_string(task) + ")";
  }
  if (of.pickup != 0) {
    return "task " + std::to_string(task) + " (delivery of request " + std::to_string(of.pickup) +
           ")";
  }
  return "task " + std::to_string(task);
}

// Every task named is one of the instance.
std::optional<std::string> check_known(const PdptwInstance& instance,
                                       const PrintedSolution& solution) {
  const auto count = static_cast<std::int64_t>(instance.tasks.size());
  for (std::size_t r = 0; r < solution.routes.size(); ++r) {
    for (const std::int64_t task : solution.routes[r]) {
      // The depot is counted in `tasks`, so 101 entries allow tasks 1 to 100. Negative numbers
      // must be refused here, before later checks cast them to an unsigned index.
      if (task < 1 || task >= count) {
        return route_name(solution, r) + " has task " + std::to_string(task) +
               ", which the instance does not have";
      }
    }
  }
  return std::nullopt;
}

// Every task is named exactly once; fills `places`.
std::optional<std::string> check_coverage(const PdptwInstance& instance,
                                          const PrintedSolution& solution,
                                          std::vector<Place>& places) {
  places.assign(instance.tasks.size(), Place{});
  for (std::size_t r = 0; r < solution.routes.size(); ++r) {
    for (std::size_t k = 0; k < solution.routes[r].size(); ++k) {
      const std::int64_t task = solution.routes[r][k];
      Place& place = places[static_cast<std::size_t>(task)];
      // Returning before the entry is overwritten keeps the first occurrence, so the message can
      // name both routes.
      if (place.placed) {
        return "task " + std::to_string(task) + " is on " + route_name(solution, place.route) +
               (place.route == r ? " twice" : " and again on " + route_name(solution, r));
      }
      place = Place{r, k, true};
    }
  }
  // Starts at 1 because the depot is on no list and its entry stays unplaced.
  for (std::size_t task = 1; task < places.size(); ++task) {
    if (!places[task].placed) {
      return "task " + std::to_string(task) + " is in no route";
    }
  }
  return std::nullopt;
}

double solution_distance(const PdptwInstance& instance, const Routes& routes) {
  double total = 0.0;
  for (const std::vector<std::int64_t>& route : routes) {
    const InstanceTask* previous = &instance.tasks[0];
    double length = 0.0;
    for (const std::int64_t task : route) {
      const InstanceTask& next = instance.tasks[static_cast<std::size_t>(task)];
      length += leg(*previous, next);
      previous = &next;
    }
    // The leg back to the depot closes each route: with the depot at (0,0) and tasks at (3,0) and
    // (3,4), the length is 3 + 4 + 5 = 12.
    total += length + leg(*previous, instance.tasks[0]);
  }
  return total;
}

// The request of `task` is served by one route, the pickup first.
std::optional<std::string> check_pair(const PdptwInstance& instance,
                                      const PrintedSolution& solution,
                                      const std::vector<Place>& places, std::int64_t task) {
  const InstanceTask& of = instance.tasks[static_cast<std::size_t>(task)];
  // 0 can stand for "no partner" because task 0 is the depot. Any other value is used directly as
  // an index into `places`.
  const std::uint64_t partner = of.pickup != 0 ? of.pickup : of.delivery;
  if (partner == 0) {
    return std::nullopt;
  }
  const Place& here = places[static_cast<std::size_t>(task)];
  const Place& there = places[partner];
  if (here.route != there.route) {
    return task_role(instance, task) + " is on " + route_name(solution, here.route) + ", its " +
           (of.pickup != 0 ? "pickup" : "delivery") + " task " + std::to_string(partner) + " on " +
           route_name(solution, there.route);
  }
  // Only a delivery tests the order. A pickup needs no such test, since its delivery is on the
  // same route by now and is examined in its own turn.
  if (of.pickup != 0 && there.position > here.position) {
    return task_role(instance, task) + " comes before its pickup on " +
           route_name(solution, here.route);
  }
  return std::nullopt;
}

// Along route `r`: the requests, the load and the time windows, and the return to the depot.
std::optional<std::string> check_route(const PdptwInstance& instance,
                                       const PrintedSolution& solution,
                                       const std::vector<Place>& places, std::size_t r) {
  const InstanceTask& depot = instance.tasks[0];
  const std::string route = route_name(solution, r);
  const InstanceTask* previous = &depot;
  double departure = depot.earliest + depot.service;
  double load = 0.0;
  for (const std::int64_t id : solution.routes[r]) {
    // Looked at before the load, so a delivery without its pickup on the route is reported as a
    // broken request and not as the negative load it may cause.
    if (std::optional<std::string> fault = check_pair(instance, solution, places, id)) {
      return fault;
    }
    const InstanceTask& task = instance.tasks[static_cast<std::size_t>(id)];
    load += task.demand;
    // The load is compared without a tolerance, unlike the times; exactly the capacity, or exactly
    // 0, passes.
    if (load > instance.capacity || load < 0) {
      const auto [carried, bound] = apart(load, load < 0 ? 0.0 : instance.capacity);
      return route + " carries " + carried + " after task " + std::to_string(id) +
             (load < 0 ? ", below 0" : ", above the capacity " + bound);
    }
    const double arrival = departure + leg(*previous, task);
    if (arrival > task.latest + kCheckTimeTolerance) {
      const auto [at, latest] = apart(arrival, task.latest);
      return route + " arrives at task " + std::to_string(id) + " at " + at +
             ", after its latest time " + latest;
    }
    // An early vehicle waits: arriving at 40 where the earliest time is 50, with a service of 10,
    // it leaves at 60. The tolerance is used only in the comparison above and is never added to
    // the clock, so it does not build up along the route.
    departure = std::max(task.earliest, arrival) + task.service;
    previous = &task;
  }
  const double back = departure + leg(*previous, depot);
  if (back > depot.latest + kCheckTimeTolerance) {
    const auto [at, latest] = apart(back, depot.latest);
    return route + " returns to the depot at " + at + ", after its latest time " + latest;
  }
  return std::nullopt;
}

std::optional<std::string> check_counts(const PdptwInstance& instance,
                                        const PrintedSolution& solution, std::int32_t vehicles) {
  const std::size_t routes = solution.routes.size();
  if (routes > instance.fleet) {
    return std::to_string(routes) + " routes, more than the fleet of " +
           std::to_string(instance.fleet);
  }
  // The sign is tested first so that the cast only sees values it can represent.
  if (vehicles < 0 || static_cast<std::size_t>(vehicles) != routes) {
    return "vehicles printed " + std::to_string(vehicles) + ", routes " + std::to_string(routes);
  }
  return std::nullopt;
}

std::optional<std::string> check_distance(double printed, std::string_view text,
                                          double recomputed) {
  const std::string spelling = utf8_lossy(text);
  // Has to come before the comparison: an infinite distance would get an infinite tolerance and
  // pass.
  if (!std::isfinite(printed)) {
    return "distance printed " + spelling + " is not a finite number";
  }
  if (std::fabs(printed - recomputed) <= printed_tolerance(text, printed)) {
    return std::nullopt;
  }
  // Shows the recomputed value with as many decimals as were printed, but at least two: four for
  // "828.9412", two for "829".
  const int decimals = std::max(2, -last_digit_place(text));
  return "distance printed " + spelling + ", recomputed " + format_fixed(recomputed, decimals);
}

std::optional<std::string> first_fault(const PdptwInstance& instance,
                                       const PrintedSolution& solution, std::int32_t vehicles,
                                       double distance, std::string_view distance_text,
                                       std::optional<double>& recomputed) {
  // A fault on the route lines comes first because tasks may have been left out of the routes, and
  // the later checks would then blame the wrong thing.
  if (solution.fault) {
    return solution.fault;
  }
  if (solution.routes.empty()) {
    return "no routes printed";
  }
  if (std::optional<std::string> fault = check_known(instance, solution)) {
    return fault;
  }
  // Known before any other fault is looked for: a solution with a task twice still has a length.
  recomputed = solution_distance(instance, solution.routes);
  std::vector<Place> places;
  if (std::optional<std::string> fault = check_coverage(instance, solution, places)) {
    return fault;
  }
  for (std::size_t r = 0; r < solution.routes.size(); ++r) {
    if (std::optional<std::string> fault = check_route(instance, solution, places, r)) {
      return fault;
    }
  }
  // Left until the routes themselves hold, so a wrong vehicle count is reported only for a
  // solution that is otherwise feasible.
  if (std::optional<std::string> fault = check_counts(instance, solution, vehicles)) {
    return fault;
  }
  return check_distance(distance, distance_text, *recomputed);
}

}  // namespace

double printed_tolerance(std::string_view text, double printed) {
  const double half_unit = 0.5 * std::pow(10.0, last_digit_place(text));
  // For "828.94" half a unit is 0.005 and the relative part about 0.0008, so the digits decide;
  // for "828.9412345" half a unit is 0.00000005 and the relative part decides.
  return std::max(half_unit, kRelativeTolerance * std::fabs(printed));
}

SolutionCheck check_solution(const PdptwInstance& instance, const PrintedSolution& solution,
                             std::int32_t vehicles, double distance,
                             std::string_view distance_text) {
  SolutionCheck check;
  // The call also writes the recomputed distance into `check`; it stays empty when the fault is
  // found before the task numbers are known to be valid.
  const std::optional<std::string> fault =
      first_fault(instance, solution, vehicles, distance, distance_text, check.recomputed_distance);
  check.verdict = fault ? *fault : std::string(kCheckOk);
  return check;
}

}  // namespace sorvik
