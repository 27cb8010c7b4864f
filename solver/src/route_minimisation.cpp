#include "route_minimisation.h"

#include <algorithm>
#include <climits>
#include <numeric>

#include "string_search.h"

namespace dravon {

namespace {

// Random relocations tried after each ejection, to shake the neighbourhood of the
// ejection before the next step. Set by hand, not tuned.
constexpr int kPerturbationMoves = 50;

struct Ejection {
  int route = -1;
  int first = -1;
  int second = -1;
  int penalty = INT_MAX;
};

struct EjectionSearch {
  const Instance& instance;
  Plan& plan;
  Rng& rng;
  std::vector<int> penalty;        // per task id; only pickups are used
  std::vector<int> pool;           // requests waiting for a route, taken last-in first-out
  Route scratch;                   // a route with some requests taken out
  std::vector<Insertion> options;  // reused buffer of feasible insertions
  Clock::time_point deadline;      // long scans give up once it has passed
  std::uint32_t checks = 0;        // calls of past(), to read the clock only now and then
  bool passed = false;
};

bool past(EjectionSearch& search) {
  if (!search.passed && search.checks++ % kChecksPerClockRead == 0) {
    search.passed = Clock::now() >= search.deadline;
  }
  return search.passed;
}

// Random rather than cheapest: the phase only cares about fitting requests, and random
// choices spread them so that later requests find room in different places.
bool insert_at_random(EjectionSearch& search, int pickup) {
  search.options.clear();
  for (std::size_t r = 0; r < search.plan.routes.size(); ++r) {
    walk_insertions(search.instance, search.plan.routes[r], pickup, [&](int i, int j, double cost) {
      search.options.push_back(Insertion{static_cast<int>(r), i, j, cost});
      return true;
    });
  }
  if (search.options.empty()) {
    return false;
  }
  const Insertion chosen = search.options[static_cast<std::size_t>(
      uniform_int(search.rng, static_cast<int>(search.options.size())))];
  return apply_insertion(search.instance, search.plan, chosen, pickup);
}

// The scratch route only feeds can_insert, which reads nodes, start, latest and load.
// Before the first removed visit, start and load are the route's; after the last one,
// latest is. Only the stretch between is recomputed: this scan is most of the phase.
void build_without(EjectionSearch& search, const Route& route, int first, int second) {
  const Instance& instance = search.instance;
  const int first_delivery = instance.tasks[static_cast<std::size_t>(first)].delivery;
  const int second_delivery =
      second < 0 ? -1 : instance.tasks[static_cast<std::size_t>(second)].delivery;
  Route& scratch = search.scratch;
  scratch.nodes.clear();
  std::size_t first_gap = route.nodes.size();  // scratch position of the first removed visit
  std::size_t last_gap = 0;                    // route position of the last removed visit
  for (std::size_t k = 0; k < route.nodes.size(); ++k) {
    const int node = route.nodes[k];
    if (node == first || node == first_delivery || node == second || node == second_delivery) {
      first_gap = std::min(first_gap, scratch.nodes.size());
      last_gap = k;
    } else {
      scratch.nodes.push_back(node);
    }
  }
  const std::size_t size = scratch.nodes.size();
  scratch.start.resize(size);
  scratch.latest.resize(size);
  scratch.load.resize(size);
  std::copy_n(route.start.begin(), first_gap, scratch.start.begin());
  std::copy_n(route.load.begin(), first_gap, scratch.load.begin());
  for (std::size_t k = first_gap; k < size; ++k) {
    scratch.start[k] =
        start_after(instance, scratch.nodes[k - 1], scratch.start[k - 1], scratch.nodes[k]);
    scratch.load[k] =
        scratch.load[k - 1] + instance.tasks[static_cast<std::size_t>(scratch.nodes[k])].demand;
  }
  // First scratch position after the last removed visit.
  const std::size_t after_gaps = last_gap + 1 - (route.nodes.size() - size);
  std::copy(route.latest.begin() + static_cast<std::ptrdiff_t>(last_gap + 1), route.latest.end(),
            scratch.latest.begin() + static_cast<std::ptrdiff_t>(after_gaps));
  for (std::size_t k = after_gaps; k-- > 0;) {
    scratch.latest[k] =
        latest_before(instance, scratch.nodes[k], scratch.nodes[k + 1], scratch.latest[k + 1]);
  }
}

// Tries ejecting one or two requests of the route so the new request fits, keeping the
// cheapest-penalty choice seen so far in `best`.
void scan_route_ejections(EjectionSearch& search, int route_index, int pickup, Ejection& best) {
  const Route& route = search.plan.routes[static_cast<std::size_t>(route_index)];
  const std::vector<int> requests = requests_of(search.instance, route);
  for (const int a : requests) {
    const int cost = search.penalty[static_cast<std::size_t>(a)];
    if (past(search)) {
      return;
    }
    if (cost < best.penalty) {
      build_without(search, route, a, -1);
      if (can_insert(search.instance, search.scratch, pickup)) {
        best = Ejection{route_index, a, -1, cost};
      }
    }
  }
  for (std::size_t x = 0; x < requests.size(); ++x) {
    const int a = requests[x];
    if (search.penalty[static_cast<std::size_t>(a)] + 1 >= best.penalty) {
      continue;
    }
    for (std::size_t y = x + 1; y < requests.size(); ++y) {
      const int b = requests[y];
      const int cost =
          search.penalty[static_cast<std::size_t>(a)] + search.penalty[static_cast<std::size_t>(b)];
      if (past(search)) {
        return;
      }
      if (cost < best.penalty) {
        build_without(search, route, a, b);
        if (can_insert(search.instance, search.scratch, pickup)) {
          best = Ejection{route_index, a, b, cost};
        }
      }
    }
  }
}

// Routes are scanned in random order, so ties in penalty are broken at random.
bool insert_with_ejection(EjectionSearch& search, int pickup) {
  std::vector<int> order(search.plan.routes.size());
  std::iota(order.begin(), order.end(), 0);
  for (std::size_t k = order.size(); k > 1; --k) {
    std::swap(order[k - 1],
              order[static_cast<std::size_t>(uniform_int(search.rng, static_cast<int>(k)))]);
  }
  Ejection best;
  for (const int r : order) {
    scan_route_ejections(search, r, pickup, best);
    if (best.penalty <= 1) {
      break;
    }
  }
  if (best.route < 0) {
    return false;
  }
  remove_request(search.instance, search.plan, best.first);
  if (best.second >= 0) {
    remove_request(search.instance, search.plan, best.second);
  }
  const Insertion insertion =
      best_insertion(search.instance, search.plan.routes[static_cast<std::size_t>(best.route)],
                     best.route, pickup);
  if (!insertion.found() || !apply_insertion(search.instance, search.plan, insertion, pickup)) {
    // Only an exact rounding tie gets here; put everything back into the pool.
    search.pool.insert(search.pool.begin(), pickup);
  }
  search.pool.push_back(best.first);
  if (best.second >= 0) {
    search.pool.push_back(best.second);
  }
  return true;
}

// Random feasible relocations of requests between routes, distance ignored.
void perturb(EjectionSearch& search) {
  const int route_count = static_cast<int>(search.plan.routes.size());
  if (route_count < 2) {
    return;
  }
  for (int move = 0; move < kPerturbationMoves && !past(search); ++move) {
    const int from = uniform_int(search.rng, route_count);
    const Route& source = search.plan.routes[static_cast<std::size_t>(from)];
    if (source.task_count() == 0) {
      continue;
    }
    const int task =
        source.nodes[static_cast<std::size_t>(1 + uniform_int(search.rng, source.task_count()))];
    const int pickup = pickup_of(search.instance, task);
    int to = uniform_int(search.rng, route_count - 1);
    if (to >= from) {
      ++to;
    }
    search.options.clear();
    walk_insertions(search.instance, search.plan.routes[static_cast<std::size_t>(to)], pickup,
                    [&](int i, int j, double cost) {
                      search.options.push_back(Insertion{to, i, j, cost});
                      return true;
                    });
    if (search.options.empty()) {
      continue;
    }
    const Insertion chosen = search.options[static_cast<std::size_t>(
        uniform_int(search.rng, static_cast<int>(search.options.size())))];
    remove_request(search.instance, search.plan, pickup);
    if (!apply_insertion(search.instance, search.plan, chosen, pickup)) {
      insert_at_random(search, pickup);  // the old route still has room for it
    }
  }
}

// A hopeless reassignment has to be abandoned at some point, so each gets a step allowance;
// larger instances need more steps to reshuffle, hence the growth. Set by hand: the
// reassignments must leave their start most of its time.
std::uint64_t step_allowance(const Instance& instance) {
  return 500 + 10 * static_cast<std::uint64_t>(instance.pickups.size());
}

// Puts the pool's requests back one by one, each at a random feasible place or, where it
// fits nowhere, by ejecting up to two others into the pool, shaking the plan after each
// ejection. Returns whether the pool emptied within the allowance and the search's
// deadline; `steps` counts the requests taken from the pool.
bool empty_pool(EjectionSearch& search, std::uint64_t allowance, std::uint64_t& steps) {
  std::fill(search.penalty.begin(), search.penalty.end(), 1);
  for (std::uint64_t step = 0; step < allowance && !search.pool.empty(); ++step) {
    if (Clock::now() >= search.deadline) {
      break;
    }
    ++steps;
    const int pickup = search.pool.back();
    search.pool.pop_back();
    if (insert_at_random(search, pickup)) {
      continue;
    }
    ++search.penalty[static_cast<std::size_t>(pickup)];
    if (!insert_with_ejection(search, pickup)) {
      search.pool.insert(search.pool.begin(), pickup);
    }
    perturb(search);
  }
  return search.pool.empty();
}

// Removal by absences: a route is taken out and its requests left absent; each step ruins a
// few strings of the plan and puts their requests and the absent ones back greedily, and
// keeps the result when fewer requests stay absent or the ones that do were absent less
// often so far (a counter per request, raised at every step it stays out). The plan is
// complete again when nothing is absent. Over the 60 instances of the 200-task set at 30 s
// (seeds 1000 and up, not the harness's), the ejection search this replaced left four of
// them a vehicle over the best known, this search one (LR1_2_9). Strings of 10 visits on
// average, half the distance phase's, set by hand.
constexpr double kAbsentMean = 10.0;
constexpr double kAbsentLongest = 20.0;
constexpr double kAbsentBlink = 0.01;

// After each route removed, a short annealing run at the new count; it often empties further
// routes at once, and it shortens the plan the next removal starts from. A sixteenth of the
// phase each, about a second at 30 s.
constexpr double kPolishShare = 1.0 / 16.0;

void place_absent(const StringSearch& strings, Plan& current, std::vector<int>& absent,
                  std::vector<std::uint64_t>& absences, Rng& rng) {
  const auto weight = [&](const std::vector<int>& requests) {
    std::uint64_t sum = 0;
    for (const int pickup : requests) {
      sum += absences[static_cast<std::size_t>(pickup)];
    }
    return sum;
  };
  Plan candidate = current;
  std::vector<int> pending = remove_strings(strings.instance, candidate, strings.nearest,
                                            kAbsentMean, kAbsentLongest, rng);
  pending.insert(pending.end(), absent.begin(), absent.end());
  std::vector<int> left_out;
  insert_greedily(strings.instance, candidate, std::move(pending), kAbsentBlink, rng, &left_out);
  if (left_out.size() < absent.size() || weight(left_out) < weight(absent)) {
    current = std::move(candidate);
    absent = std::move(left_out);
  }
  for (const int pickup : absent) {
    ++absences[static_cast<std::size_t>(pickup)];
  }
}

// The polish after a removal: its share of the phase's time, or of its step budget (what is
// left of it at most), so that a budgeted run repeats.
PhaseLimits polish_limits(const PhaseLimits& limits, std::uint64_t steps_done) {
  PhaseLimits polish = limits;
  polish.begin = Clock::now();
  if (limits.max_steps) {
    const auto share =
        static_cast<std::uint64_t>(kPolishShare * static_cast<double>(*limits.max_steps));
    polish.max_steps = std::min(share, *limits.max_steps - std::min(*limits.max_steps, steps_done));
    return polish;
  }
  polish.end = std::min(limits.end, polish.begin + std::chrono::duration_cast<Clock::duration>(
                                                       (limits.end - limits.begin) * kPolishShare));
  return polish;
}

}  // namespace

int route_lower_bound(const Instance& instance) {
  return instance.pickups.empty() ? 0 : 1;
}

void minimise_routes(const Instance& instance, Plan& plan, Rng& rng, const PhaseLimits& limits,
                     RouteMinimisationStats& stats, Incumbent* incumbent) {
  const std::size_t bound = static_cast<std::size_t>(route_lower_bound(instance));
  if (plan.routes.size() <= bound || limits.exhausted(0)) {
    return;
  }
  const StringSearch strings{instance, nearest_tasks(instance), 0.0, incumbent};
  std::vector<std::uint64_t> absences(instance.tasks.size(), 0);
  Plan current = plan;
  std::vector<int> absent = take_out_route(instance, current, rng);
  ++stats.runs;
  std::uint64_t steps = 0;
  while (!limits.exhausted(steps)) {
    ++steps;
    place_absent(strings, current, absent, absences, rng);
    if (!absent.empty()) {
      continue;
    }
    drop_empty_routes(current);
    if (incumbent != nullptr) {
      incumbent->offer(current);  // a route fewer, before the polish shortens it
    }
    anneal_strings(strings, current, rng, polish_limits(limits, steps), false, steps);
    plan = current;
    if (plan.routes.size() <= bound) {
      break;
    }
    absent = take_out_route(instance, current, rng);
    ++stats.runs;
  }
  stats.inner_iterations += steps;
}

bool reassign_requests(const Instance& instance, Plan& plan, Rng& rng, double share,
                       Clock::time_point deadline) {
  const Plan saved = plan;
  EjectionSearch search{instance, plan, rng, std::vector<int>(instance.tasks.size(), 1),
                        {},       {},   {},  deadline};
  std::vector<int> served = served_requests(instance, plan);
  const std::size_t count = static_cast<std::size_t>(share * static_cast<double>(served.size()));
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t at =
        k + static_cast<std::size_t>(uniform_int(rng, static_cast<int>(served.size() - k)));
    std::swap(served[k], served[at]);
  }
  served.resize(count);
  search.pool = std::move(served);
  remove_requests(instance, plan, search.pool);
  std::uint64_t steps = 0;
  if (!empty_pool(search, step_allowance(instance), steps)) {
    plan = saved;
    return false;
  }
  drop_empty_routes(plan);
  return true;
}

}  // namespace dravon
