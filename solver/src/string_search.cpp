#include "string_search.h"

#include <algorithm>
#include <cmath>

namespace dravon {

namespace {

// Ruins remove 20 visits on average, in strings of at most 20 consecutive visits. With 10
// and 10, LR2_2_2 (seed 73, 30 s) ended 8.1% above its best known in two full sweeps; with
// 20 and 20 it reached it.
constexpr double kMeanRemoved = 20.0;
constexpr double kLongestString = 20.0;

// A little noise in the cheapest insertion, so that repeated ruins of one place do not
// rebuild it the same way every time.
constexpr double kBlink = 0.01;

// The annealing takes a candidate `legs` average legs longer with probability 1/e: 3 at
// the start of a search, cooling geometrically to 0.03 at its end. In eight runs on four
// long-route instances with one search over the phase, that ended 9.0% above the best
// known on average; 1 cooling to 0.01, 11.0%; 0.3 cooling to 0.01, 12.1%.
constexpr double kHotLegs = 3.0;
constexpr double kColdLegs = 0.03;

// A take-out at each eighth of the block; its requests must be placed within two thirds of
// that eighth, or the search goes back to the best plan.
constexpr int kTakeOuts = 8;
constexpr double kTakeOutReach = 2.0 / 3.0;

// A ruin cuts strings from at most a handful of routes, found among the seed's nearest
// tasks; a hundred of them is plenty, and selecting them takes 20 ms on a thousand-task
// instance where sorting every list took 0.2 s, more than the time kept back at the end of
// a short run.
constexpr std::size_t kNearestKept = 100;

const Task& task_of(const Instance& instance, int id) {
  return instance.tasks[static_cast<std::size_t>(id)];
}

// The orders of insertion and their weights: random, largest demand first, farthest from
// the depot first, nearest first, narrowest pickup window first.
void order_pending(const Instance& instance, std::vector<int>& pending, Rng& rng) {
  for (std::size_t k = pending.size(); k > 1; --k) {
    std::swap(pending[k - 1],
              pending[static_cast<std::size_t>(uniform_int(rng, static_cast<int>(k)))]);
  }
  const auto sort_by = [&](auto key) {
    std::stable_sort(pending.begin(), pending.end(), [&](int a, int b) { return key(a) < key(b); });
  };
  const int pick = uniform_int(rng, 13);
  if (pick < 4) {
    return;
  }
  if (pick < 8) {
    sort_by([&](int p) { return -task_of(instance, p).demand; });
  } else if (pick < 10) {
    sort_by([&](int p) { return -instance.distance(0, p); });
  } else if (pick < 11) {
    sort_by([&](int p) { return instance.distance(0, p); });
  } else {
    sort_by([&](int p) { return task_of(instance, p).latest - task_of(instance, p).earliest; });
  }
}

double cost(const StringSearch& search, const Plan& plan, const std::vector<int>& bank) {
  return plan.distance + search.bank_price * static_cast<double>(bank.size());
}

}  // namespace

bool better(const Plan& a, const Plan& b) {
  if (a.routes.size() != b.routes.size()) {
    return a.routes.size() < b.routes.size();
  }
  return a.distance < b.distance - 1e-9;
}

std::vector<int> take_out_route(const Instance& instance, Plan& plan, Rng& rng) {
  const int count = static_cast<int>(plan.routes.size());
  int victim = uniform_int(rng, count);
  const int other = uniform_int(rng, count);
  if (plan.routes[static_cast<std::size_t>(other)].task_count() <
      plan.routes[static_cast<std::size_t>(victim)].task_count()) {
    victim = other;
  }
  std::vector<int> requests = requests_of(instance, plan.routes[static_cast<std::size_t>(victim)]);
  remove_requests(instance, plan, requests);
  drop_empty_routes(plan);
  return requests;
}

NearestTasks nearest_tasks(const Instance& instance) {
  const int count = instance.task_count();
  NearestTasks nearest(static_cast<std::size_t>(std::max(count, 0)));
  for (int a = 1; a < count; ++a) {
    std::vector<int>& list = nearest[static_cast<std::size_t>(a)];
    list.reserve(static_cast<std::size_t>(count));
    for (int b = 1; b < count; ++b) {
      if (b != a) {
        list.push_back(b);
      }
    }
    const auto closer = [&](int x, int y) {
      const double dx = instance.distance(a, x);
      const double dy = instance.distance(a, y);
      return dx != dy ? dx < dy : x < y;
    };
    const std::size_t kept = std::min(list.size(), kNearestKept);
    const auto end = list.begin() + static_cast<std::ptrdiff_t>(kept);
    std::nth_element(list.begin(), end, list.end(), closer);
    list.resize(kept);
    std::sort(list.begin(), list.end(), closer);
  }
  return nearest;
}

std::vector<int> remove_strings(const Instance& instance, Plan& plan, const NearestTasks& nearest,
                                double mean, double longest, Rng& rng) {
  int visits = 0;
  int routes = 0;
  for (const Route& route : plan.routes) {
    visits += route.task_count();
    routes += route.task_count() > 0 ? 1 : 0;
  }
  std::vector<int> removed;
  if (visits == 0) {
    return removed;
  }
  const double longest_here = std::min(longest, static_cast<double>(visits) / routes);
  const double most_strings = 4.0 * mean / (1.0 + longest_here) - 1.0;
  const int strings = 1 + static_cast<int>(uniform_unit(rng) * most_strings);
  int seed = 0;
  do {
    seed = 1 + uniform_int(rng, instance.task_count() - 1);
  } while (plan.route_of[static_cast<std::size_t>(seed)] < 0);
  std::vector<int> ruined;
  const auto cut_string_at = [&](int task) {
    const int index = plan.route_of[static_cast<std::size_t>(task)];
    if (index < 0 || std::find(ruined.begin(), ruined.end(), index) != ruined.end()) {
      return;
    }
    ruined.push_back(index);
    const Route& route = plan.routes[static_cast<std::size_t>(index)];
    const int size = route.task_count();
    const int most = std::max(1, static_cast<int>(std::min<double>(size, longest_here)));
    const int length = 1 + uniform_int(rng, most);
    const int at = static_cast<int>(std::find(route.nodes.begin(), route.nodes.end(), task) -
                                    route.nodes.begin());
    const int first = std::max(1, at - length + 1);
    const int last = std::min(at, size - length + 1);
    const int from = first + uniform_int(rng, last - first + 1);
    for (int k = from; k < from + length; ++k) {
      const int pickup = pickup_of(instance, route.nodes[static_cast<std::size_t>(k)]);
      if (std::find(removed.begin(), removed.end(), pickup) == removed.end()) {
        removed.push_back(pickup);
      }
    }
  };
  cut_string_at(seed);
  for (const int task : nearest[static_cast<std::size_t>(seed)]) {
    if (static_cast<int>(ruined.size()) >= strings) {
      break;
    }
    cut_string_at(task);
  }
  remove_requests(instance, plan, removed);
  return removed;
}

bool insert_greedily(const Instance& instance, Plan& plan, std::vector<int> pending, double blink,
                     Rng& rng, std::vector<int>* left_out) {
  order_pending(instance, pending, rng);
  for (const int pickup : pending) {
    Insertion best;
    for (std::size_t r = 0; r < plan.routes.size(); ++r) {
      walk_insertions_below(instance, plan.routes[r], pickup, best.cost,
                            [&](int i, int j, double cost) {
                              if (cost < best.cost && uniform_unit(rng) >= blink) {
                                best = Insertion{static_cast<int>(r), i, j, cost};
                              }
                              return true;
                            });
    }
    if (!best.found() || !apply_insertion(instance, plan, best, pickup)) {
      if (left_out == nullptr) {
        return false;
      }
      left_out->push_back(pickup);
    }
  }
  return true;
}

void anneal_strings(const StringSearch& search, Plan& plan, Rng& rng, const PhaseLimits& limits,
                    bool take_outs, std::uint64_t& iterations) {
  const Instance& instance = search.instance;
  const double leg =
      plan.distance / static_cast<double>(instance.task_count() - 1 + plan.routes.size());
  const double hot = kHotLegs * leg;
  const double cold = kColdLegs * leg;
  Plan current = plan;
  std::vector<int> bank;
  int next_take_out = 1;
  double give_up_at = 0.0;
  std::uint64_t steps = 0;
  while (!limits.exhausted(steps)) {
    ++steps;
    ++iterations;
    const double progress = limits.progress(steps);
    if (take_outs && bank.empty() && current.routes.size() > 1 &&
        progress * kTakeOuts >= next_take_out) {
      bank = take_out_route(instance, current, rng);
      give_up_at = (next_take_out + kTakeOutReach) / kTakeOuts;
      ++next_take_out;
    }
    Plan candidate = current;
    std::vector<int> pending =
        remove_strings(instance, candidate, search.nearest, kMeanRemoved, kLongestString, rng);
    pending.insert(pending.end(), bank.begin(), bank.end());
    std::vector<int> left_out;
    if (insert_greedily(instance, candidate, std::move(pending), kBlink, rng,
                        bank.empty() ? nullptr : &left_out)) {
      drop_empty_routes(candidate);
      if (left_out.empty() && better(candidate, plan)) {
        plan = candidate;
        if (search.incumbent != nullptr) {
          search.incumbent->offer(plan);
        }
      }
      const double temperature = hot * std::pow(cold / hot, progress);
      if (cost(search, candidate, left_out) <
          cost(search, current, bank) - temperature * std::log(1.0 - uniform_unit(rng))) {
        current = std::move(candidate);
        bank = std::move(left_out);
      }
    }
    if (!bank.empty() && progress >= give_up_at) {
      current = plan;
      bank.clear();
    }
  }
}

}  // namespace dravon
