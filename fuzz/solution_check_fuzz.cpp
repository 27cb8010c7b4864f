// The solution check against a second, plain reading of the rules. The input's bytes make a
// small instance (up to four requests), a solution of it (a shuffle of its tasks cut into
// routes, now and then a task dropped or doubled), printed vehicles and a printed distance (with
// 0 to 4 decimals, now and then off), all written out as a solver and an instance file would
// write them. Properties: the instance file reads back as it was made; the route lines read back
// as the routes printed, however the lines were spelled; and the check passes exactly when the
// plain reading says the solution keeps every rule.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "benchmark/instance_file.h"
#include "benchmark/solution_check.h"
#include "benchmark/solver_output.h"
#include "fuzz_check.h"
#include "platform/text.h"

namespace {

using sorvik::InstanceTask;
using sorvik::PdptwInstance;
using Routes = sorvik::Routes;

// The input's bytes one at a time, zero once they run out.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // Draws a value from 0 to below - 1 using one byte, so no draw exceeds 255 whatever the bound. A
  // bound of 0 returns 0 and uses up no byte.
  unsigned next(unsigned below) {
    return below == 0 ? 0 : (at_ < size_ ? data_[at_++] : 0) % below;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Task 0 is the depot, and each request adds its pickup and then its delivery, so pickups get odd
// ids and deliveries the even id that follows. Braced initialisers are evaluated left to right,
// which fixes the byte each field takes.
PdptwInstance make_instance(Bytes& bytes) {
  PdptwInstance instance;
  instance.fleet = 1 + bytes.next(4);
  instance.capacity = 1 + bytes.next(20);
  // The depot opens at 0 and closes at an even time from 50 to 560, so some routes get home late
  // and others in time.
  instance.tasks.push_back({double(bytes.next(20)), double(bytes.next(20)), 0, 0,
                            double(50 + 2 * bytes.next(256)), 0, 0, 0});
  const unsigned requests = 1 + bytes.next(4);
  for (unsigned r = 0; r < requests; ++r) {
    // The id the pickup is about to get. The pickup stores pickup + 1 as its delivery and the
    // delivery stores pickup; the unused link stays 0. The first request gives tasks 1 and 2.
    const auto pickup = static_cast<std::uint64_t>(instance.tasks.size());
    for (int side = 0; side < 2; ++side) {
      // Drawn separately for each side, so a request may load 3 and unload 7. The load can
      // therefore drop below zero, a case the rules must reject.
      const double demand = 1 + bytes.next(10);
      const double earliest = bytes.next(100);
      InstanceTask task{double(bytes.next(20)),
                        double(bytes.next(20)),
                        side == 0 ? demand : -demand,
                        earliest,
                        earliest + bytes.next(200),
                        double(bytes.next(10)),
                        0,
                        0};
      (side == 0 ? task.delivery : task.pickup) = side == 0 ? pickup + 1 : pickup;
      instance.tasks.push_back(task);
    }
  }
  return instance;
}

// Seventeen significant digits are enough for a double to read back as exactly the same value,
// which the == comparisons in same_instance rely on.
std::string number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string instance_text(const PdptwInstance& instance) {
  std::string text = std::to_string(instance.fleet) + "\t" + number(instance.capacity) + "\t1\n";
  for (std::size_t id = 0; id < instance.tasks.size(); ++id) {
    const InstanceTask& t = instance.tasks[id];
    text += std::to_string(id);
    for (const double field : {t.x, t.y, t.demand, t.earliest, t.latest, t.service}) {
      text += "\t" + number(field);
    }
    text += "\t" + std::to_string(t.pickup) + "\t" + std::to_string(t.delivery) + "\n";
  }
  return text;
}

bool same_instance(const PdptwInstance& a, const PdptwInstance& b) {
  const auto same_task = [](const InstanceTask& x, const InstanceTask& y) {
    return x.x == y.x && x.y == y.y && x.demand == y.demand && x.earliest == y.earliest &&
           x.latest == y.latest && x.service == y.service && x.pickup == y.pickup &&
           x.delivery == y.delivery;
  };
  // Given both end iterators, std::equal also returns false when the task counts differ.
  return a.fleet == b.fleet && a.capacity == b.capacity &&
         std::equal(a.tasks.begin(), a.tasks.end(), b.tasks.begin(), b.tasks.end(), same_task);
}

// Every task once, shuffled, cut into routes; now and then one dropped or doubled.
Routes make_routes(Bytes& bytes, std::size_t tasks) {
  std::vector<std::int64_t> order;
  for (std::size_t id = 1; id < tasks; ++id) {
    order.push_back(static_cast<std::int64_t>(id));
  }
  // Fisher-Yates shuffle, with pairing and precedence ignored on purpose, so deliveries may come
  // before their pickups. Once the bytes run out each draw is 0: the order 1, 2 becomes 2, 1.
  for (std::size_t k = order.size(); k > 1; --k) {
    std::swap(order[k - 1], order[bytes.next(static_cast<unsigned>(k))]);
  }
  // Two of the eight values spoil the solution. There is at least one request, so the order holds
  // two or more tasks and both branches have one to work on.
  const unsigned fault = bytes.next(8);
  if (fault == 0) {
    order.pop_back();
  } else if (fault == 1) {
    order.push_back(order[bytes.next(static_cast<unsigned>(order.size()))]);
  }
  Routes routes(1);
  for (const std::int64_t task : order) {
    // A cut is made only after a route has a task, so no empty route arises in the middle. The
    // first task of a route uses up no byte here.
    if (!routes.back().empty() && bytes.next(3) == 0) {
      routes.emplace_back();
    }
    routes.back().push_back(task);
  }
  if (routes.back().empty()) {
    routes.pop_back();
  }
  return routes;
}

double leg(const InstanceTask& a, const InstanceTask& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

// Routes leave the depot out, so its legs are added at both ends. A depot at (0, 0) and a single
// task at (3, 4) give 5 + 5 = 10.
double length(const PdptwInstance& instance, const Routes& routes) {
  double total = 0.0;
  for (const std::vector<std::int64_t>& route : routes) {
    std::size_t at = 0;
    double part = 0.0;
    for (const std::int64_t task : route) {
      part += leg(instance.tasks[at], instance.tasks[static_cast<std::size_t>(task)]);
      at = static_cast<std::size_t>(task);
    }
    total += part + leg(instance.tasks[at], instance.tasks[0]);
  }
  return total;
}

// The rules, read plainly: one route at a time, all of them for each task.
bool keeps_every_rule(const PdptwInstance& instance, const Routes& routes, std::int32_t vehicles,
                      double distance, int decimals) {
  std::vector<int> route_of(instance.tasks.size(), -1);
  std::vector<std::size_t> seen(instance.tasks.size(), 0);
  for (std::size_t r = 0; r < routes.size(); ++r) {
    for (const std::int64_t task : routes[r]) {
      ++seen[static_cast<std::size_t>(task)];
      route_of[static_cast<std::size_t>(task)] = static_cast<int>(r);
    }
  }
  // The depot is skipped because routes do not list it. Past this loop each task stands in exactly
  // one route, so route_of holds a single true answer for it; a doubled task would have kept only
  // its last route.
  for (std::size_t id = 1; id < seen.size(); ++id) {
    if (seen[id] != 1) {
      return false;
    }
  }
  for (const std::vector<std::int64_t>& route : routes) {
    double load = 0.0;
    double clock = instance.tasks[0].earliest + instance.tasks[0].service;
    std::size_t at = 0;
    std::vector<bool> picked(instance.tasks.size(), false);
    for (const std::int64_t id : route) {
      const InstanceTask& task = instance.tasks[static_cast<std::size_t>(id)];
      // One of the two links is 0, so the sum is the id of the other half of the request.
      const std::uint64_t partner = task.pickup + task.delivery;
      if (route_of[partner] != route_of[static_cast<std::size_t>(id)] ||
          (task.pickup != 0 && !picked[task.pickup])) {
        return false;
      }
      picked[static_cast<std::size_t>(id)] = true;
      load += task.demand;
      // The clock now holds the arrival time, and lateness is judged on it before any waiting or
      // service is added.
      clock += leg(instance.tasks[at], task);
      if (load > instance.capacity || load < 0 || clock > task.latest + 1e-6) {
        return false;
      }
      // An early vehicle waits for the window to open: arriving at 10 for a window from 15 with
      // service 3, it leaves at 18.
      clock = std::max(clock, task.earliest) + task.service;
      at = static_cast<std::size_t>(id);
    }
    if (clock + leg(instance.tasks[at], instance.tasks[0]) > instance.tasks[0].latest + 1e-6) {
      return false;
    }
  }
  // Rounding to the printed decimals may move the distance by half a unit of the last one. Two
  // decimals at distance 100 allow 0.005; four allow 0.0001, since the relative part then exceeds
  // 0.00005.
  const double tolerance = std::max(0.5 * std::pow(10.0, -decimals), 1e-6 * std::fabs(distance));
  return !routes.empty() && routes.size() <= instance.fleet &&
         static_cast<std::size_t>(vehicles) == routes.size() &&
         std::fabs(distance - length(instance, routes)) <= tolerance;
}

// The lines a solver prints, in one of a few spellings of the route lines.
std::string output_text(Bytes& bytes, const Routes& routes, std::int32_t vehicles,
                        const std::string& distance) {
  std::string text = "Vehicles: " + std::to_string(vehicles) + "\nDistance: " + distance + "\n";
  const char* const colons[] = {":", " :", "\t:\t"};
  for (std::size_t r = 0; r < routes.size(); ++r) {
    // The depot's 0 is written at both ends of the line or at neither, and both spellings must
    // read back as the same route.
    const bool depots = bytes.next(2) == 0;
    text += "Route " + std::to_string(r + 1) + colons[bytes.next(3)] + (depots ? " 0" : "");
    for (const std::int64_t task : routes[r]) {
      text += (bytes.next(4) == 0 ? "  " : " ") + std::to_string(task);
    }
    text += depots ? " 0\n" : "\n";
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // All choices come from this one stream, so moving, adding or removing a draw changes what every
  // later byte of an existing input means.
  Bytes bytes(data, size);
  const PdptwInstance made = make_instance(bytes);
  const sorvik::Result<PdptwInstance> instance = sorvik::parse_instance(instance_text(made));
  FUZZ_CHECK(instance.ok() && same_instance(instance.value(), made));

  const Routes routes = make_routes(bytes, made.tasks.size());
  const auto vehicles = static_cast<std::int32_t>(routes.size()) + (bytes.next(8) == 0 ? 1 : 0);
  const int decimals = static_cast<int>(bytes.next(5));
  // The shift is at most 0.04 of the last printed unit, so it matters only close to a rounding
  // boundary. With two decimals, 10.0048 + 0.0004 prints as 10.01, which is 0.0052 away and beyond
  // the 0.005 allowed.
  const double off = bytes.next(4) == 0 ? 0.01 * bytes.next(5) * std::pow(10.0, -decimals) : 0.0;
  char distance[64];
  std::snprintf(distance, sizeof distance, "%.*f", decimals, length(made, routes) + off);

  const sorvik::SolverOutput output = sorvik::parse_solver_output(
      output_text(bytes, routes, vehicles, distance), sorvik::ReadRoutes::kYes);
  // Must hold for a dropped or doubled task too: reading only reports what was printed, and
  // judging it is left to the check. It also guards the dereference of the solution below.
  FUZZ_CHECK(output.solution && output.solution->routes == routes && !output.solution->fault);
  FUZZ_CHECK(output.distance_text == std::string(distance));

  const sorvik::SolutionCheck check = sorvik::check_solution(
      instance.value(), *output.solution, *output.vehicles, *output.distance, distance);
  // Both sides judge the vehicles and distance as read back from the text, so rounding in print
  // cannot make them disagree.
  FUZZ_CHECK((check.verdict == "ok") ==
             keeps_every_rule(made, routes, *output.vehicles, *output.distance, decimals));
  FUZZ_CHECK(!check.verdict.empty() && check.verdict.find('\n') == std::string::npos);
  return 0;
}
