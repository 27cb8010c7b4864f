#include "improvement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <optional>

namespace dravon {

namespace {

// Operators are indices into the adaptive weights, so they are plain numbers.
constexpr int kRandomRemoval = 0;
constexpr int kWorstRemoval = 1;
constexpr int kRelatedRemoval = 2;
constexpr int kRouteRemoval = 3;
constexpr int kRemovalCount = 4;
// Insertions 0, 1, 2 are greedy, regret-2 and regret-3 (regret = op % 3 + 1); from
// kNoisyGreedy on come the same three with noise on their costs.
constexpr int kNoisyGreedy = 3;
constexpr int kRecreateCount = 6;

// Noise amplitude as a share of the longest distance in the instance.
constexpr double kNoiseShare = 0.025;

// Weights adapt every segment of iterations toward the operators that recently found
// improvements; the scores follow the usual new-best > improving > accepted order.
constexpr int kSegment = 100;
constexpr double kReaction = 0.1;
constexpr double kScoreBest = 33.0;
constexpr double kScoreBetter = 9.0;
constexpr double kScoreAccepted = 13.0;

// A regret term for a route that cannot take the request: large enough to make such a
// request more urgent than any finite regret.
constexpr double kMissingRegret = 1e7;

struct OperatorStats {
  std::vector<double> weight;
  std::vector<double> score;
  std::vector<int> uses;

  explicit OperatorStats(int count)
      : weight(static_cast<std::size_t>(count), 1.0),
        score(static_cast<std::size_t>(count), 0.0),
        uses(static_cast<std::size_t>(count), 0) {}
};

int roulette(const OperatorStats& stats, Rng& rng) {
  const double total = std::accumulate(stats.weight.begin(), stats.weight.end(), 0.0);
  double pick = uniform_unit(rng) * total;
  for (std::size_t k = 0; k < stats.weight.size(); ++k) {
    pick -= stats.weight[k];
    if (pick < 0.0) {
      return static_cast<int>(k);
    }
  }
  return static_cast<int>(stats.weight.size()) - 1;
}

void end_segment(OperatorStats& stats) {
  for (std::size_t k = 0; k < stats.weight.size(); ++k) {
    if (stats.uses[k] > 0) {
      stats.weight[k] =
          stats.weight[k] * (1.0 - kReaction) + kReaction * stats.score[k] / stats.uses[k];
      stats.weight[k] = std::max(stats.weight[k], 0.05);
    }
    stats.score[k] = 0.0;
    stats.uses[k] = 0;
  }
}

// Scales that make the three parts of relatedness comparable.
struct Scales {
  double distance = 1.0;
  double time = 1.0;
  double demand = 1.0;
};

Scales make_scales(const Instance& instance) {
  Scales scales;
  double far = 0.0;
  for (const double d : instance.matrix) {
    far = std::max(far, d);
  }
  int demand = 0;
  for (const Task& task : instance.tasks) {
    demand = std::max(demand, std::abs(task.demand));
  }
  scales.distance = far > 0.0 ? far : 1.0;
  scales.time = instance.tasks[0].latest > 0.0 ? instance.tasks[0].latest : 1.0;
  scales.demand = demand > 0 ? demand : 1.0;
  return scales;
}

// Picks from a list sorted best-first, leaning toward the front: index = y^power * size.
std::size_t skewed_index(Rng& rng, std::size_t size, double power) {
  const double y = uniform_unit(rng);
  const std::size_t index =
      static_cast<std::size_t>(std::pow(y, power) * static_cast<double>(size));
  return std::min(index, size - 1);
}

// The entry that would be at `at` once the list is sorted, taken out of the list. Only
// one entry is needed per pick, so a selection does what a full sort would at a fraction
// of the cost; entries are distinct pairs, so the pick is the same either way.
int take_ranked(std::vector<std::pair<double, int>>& ranked, std::size_t at) {
  const auto nth = ranked.begin() + static_cast<std::ptrdiff_t>(at);
  std::nth_element(ranked.begin(), nth, ranked.end());
  const int picked = nth->second;
  *nth = ranked.back();
  ranked.pop_back();
  return picked;
}

std::vector<int> pick_random(const std::vector<int>& served, int count, Rng& rng) {
  std::vector<int> pool = served;
  std::vector<int> chosen;
  for (int k = 0; k < count && !pool.empty(); ++k) {
    const std::size_t at =
        static_cast<std::size_t>(uniform_int(rng, static_cast<int>(pool.size())));
    chosen.push_back(pool[at]);
    pool[at] = pool.back();
    pool.pop_back();
  }
  return chosen;
}

// What taking the request off its route saves in distance.
double removal_saving(const Instance& instance, const Route& route, int pickup) {
  const int delivery = instance.tasks[static_cast<std::size_t>(pickup)].delivery;
  const auto& nodes = route.nodes;
  const std::size_t p =
      static_cast<std::size_t>(std::find(nodes.begin(), nodes.end(), pickup) - nodes.begin());
  const std::size_t d =
      static_cast<std::size_t>(std::find(nodes.begin(), nodes.end(), delivery) - nodes.begin());
  if (d == p + 1) {
    return instance.distance(nodes[p - 1], pickup) + instance.distance(pickup, delivery) +
           instance.distance(delivery, nodes[d + 1]) -
           instance.distance(nodes[p - 1], nodes[d + 1]);
  }
  return instance.distance(nodes[p - 1], pickup) + instance.distance(pickup, nodes[p + 1]) -
         instance.distance(nodes[p - 1], nodes[p + 1]) + instance.distance(nodes[d - 1], delivery) +
         instance.distance(delivery, nodes[d + 1]) - instance.distance(nodes[d - 1], nodes[d + 1]);
}

std::vector<int> pick_worst(const Instance& instance, const Plan& plan,
                            const std::vector<int>& served, int count, Rng& rng) {
  std::vector<std::pair<double, int>> ranked;
  for (const int pickup : served) {
    const Route& route =
        plan.routes[static_cast<std::size_t>(plan.route_of[static_cast<std::size_t>(pickup)])];
    ranked.emplace_back(-removal_saving(instance, route, pickup), pickup);
  }
  std::vector<int> chosen;
  for (int k = 0; k < count && !ranked.empty(); ++k) {
    const std::size_t at = skewed_index(rng, ranked.size(), 3.0);
    chosen.push_back(take_ranked(ranked, at));
  }
  return chosen;
}

std::vector<double> service_starts(const Instance& instance, const Plan& plan) {
  std::vector<double> starts(instance.tasks.size(), 0.0);
  for (const Route& route : plan.routes) {
    for (std::size_t k = 1; k + 1 < route.nodes.size(); ++k) {
      starts[static_cast<std::size_t>(route.nodes[k])] = route.start[k];
    }
  }
  return starts;
}

double relatedness(const Instance& instance, const Scales& scales,
                   const std::vector<double>& starts, int a, int b) {
  const int da = instance.tasks[static_cast<std::size_t>(a)].delivery;
  const int db = instance.tasks[static_cast<std::size_t>(b)].delivery;
  const double distance = (instance.distance(a, b) + instance.distance(da, db)) / scales.distance;
  const double time =
      (std::fabs(starts[static_cast<std::size_t>(a)] - starts[static_cast<std::size_t>(b)]) +
       std::fabs(starts[static_cast<std::size_t>(da)] - starts[static_cast<std::size_t>(db)])) /
      scales.time;
  const double demand = std::abs(instance.tasks[static_cast<std::size_t>(a)].demand -
                                 instance.tasks[static_cast<std::size_t>(b)].demand) /
                        scales.demand;
  return 9.0 * distance + 3.0 * time + 2.0 * demand;
}

// Related removal: grow a group from a random request, each time adding a request close
// in place, time and size to a random member of the group.
std::vector<int> pick_related(const Instance& instance, const Plan& plan, const Scales& scales,
                              const std::vector<int>& served, int count, Rng& rng) {
  const std::vector<double> starts = service_starts(instance, plan);
  std::vector<int> rest = served;
  std::vector<int> chosen;
  const std::size_t first =
      static_cast<std::size_t>(uniform_int(rng, static_cast<int>(rest.size())));
  chosen.push_back(rest[first]);
  rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(first));
  std::vector<std::pair<double, int>> ranked;
  while (static_cast<int>(chosen.size()) < count && !rest.empty()) {
    const int anchor =
        chosen[static_cast<std::size_t>(uniform_int(rng, static_cast<int>(chosen.size())))];
    ranked.clear();
    for (const int other : rest) {
      ranked.emplace_back(relatedness(instance, scales, starts, anchor, other), other);
    }
    const int picked = take_ranked(ranked, skewed_index(rng, ranked.size(), 6.0));
    chosen.push_back(picked);
    rest.erase(std::find(rest.begin(), rest.end(), picked));
  }
  return chosen;
}

std::vector<int> pick_route(const Instance& instance, const Plan& plan, Rng& rng) {
  const Route& route =
      plan.routes[static_cast<std::size_t>(uniform_int(rng, static_cast<int>(plan.routes.size())))];
  return requests_of(instance, route);
}

std::vector<int> ruin(const Instance& instance, Plan& plan, const Scales& scales, int op, int count,
                      Rng& rng) {
  const std::vector<int> served = served_requests(instance, plan);
  std::vector<int> removed;
  if (served.empty()) {
    return removed;
  }
  switch (op) {
    case kWorstRemoval:
      removed = pick_worst(instance, plan, served, count, rng);
      break;
    case kRelatedRemoval:
      removed = pick_related(instance, plan, scales, served, count, rng);
      break;
    case kRouteRemoval:
      removed = pick_route(instance, plan, rng);
      break;
    case kRandomRemoval:
    default:
      removed = pick_random(served, count, rng);
      break;
  }
  remove_requests(instance, plan, removed);
  return removed;
}

struct Ranking {
  double key = -kInfinity;  // larger is more urgent
  double cheapest = kInfinity;
  double kth = kInfinity;  // the k-th cheapest cost, the last one the key depends on
  int feasible = 0;
};

Ranking rank_request(const std::vector<Insertion>& cells, int k) {
  std::array<double, 3> best{kInfinity, kInfinity, kInfinity};
  Ranking ranking;
  for (const Insertion& cell : cells) {
    if (cell.cost == kInfinity) {
      continue;
    }
    ++ranking.feasible;
    for (int h = 0; h < k; ++h) {
      if (cell.cost < best[static_cast<std::size_t>(h)]) {
        for (int m = k - 1; m > h; --m) {
          best[static_cast<std::size_t>(m)] = best[static_cast<std::size_t>(m) - 1];
        }
        best[static_cast<std::size_t>(h)] = cell.cost;
        break;
      }
    }
  }
  ranking.cheapest = best[0];
  ranking.kth = best[static_cast<std::size_t>(k) - 1];
  if (k == 1) {
    ranking.key = -best[0];
    return ranking;
  }
  double regret = 0.0;
  for (int h = 1; h < k; ++h) {
    const double other = best[static_cast<std::size_t>(h)];
    regret += other == kInfinity ? kMissingRegret : other - best[0];
  }
  ranking.key = regret;
  return ranking;
}

// Brings a request's ranking up to date after the cost of one of its routes went from
// `before` to `after`. The key depends on the k cheapest costs only, so a change that
// stays above them leaves it as it is; rescanning every route at every insertion took
// a fifth of the search on instances with many short routes.
void update_rank(Ranking& rank, const std::vector<Insertion>& cells, int k, double before,
                 double after) {
  if (before <= rank.kth || after < rank.kth) {
    rank = rank_request(cells, k);
    return;
  }
  rank.feasible += (after != kInfinity ? 1 : 0) - (before != kInfinity ? 1 : 0);
}

// What fits nowhere on time goes where it makes the plan least late, in the order given;
// returns what fits nowhere even late (over capacity everywhere).
std::vector<int> place_late(const Instance& instance, Plan& plan, const std::vector<int>& pickups,
                            double late_price) {
  std::vector<int> still_out;
  for (const int pickup : pickups) {
    const Insertion best = best_late_insertion(instance, plan, pickup, late_price);
    if (!best.found() || !apply_insertion(instance, plan, best, pickup, true)) {
      still_out.push_back(pickup);
    }
  }
  return still_out;
}

}  // namespace

std::optional<std::vector<int>> insert_by_regret(const Instance& instance, Plan& plan,
                                                 std::vector<int> pending, int k, double noise,
                                                 Rng& rng, Clock::time_point deadline,
                                                 double late_price) {
  // Noise blurs the cost of each request-route pair, so that repeated rebuilds of
  // the same neighbourhood do not always fall into the same arrangement.
  bool timed_out = false;
  std::uint32_t evaluations = 0;
  const auto evaluate = [&](std::size_t route, int pickup) {
    if (timed_out || (evaluations++ % kChecksPerClockRead == 0 && Clock::now() >= deadline)) {
      timed_out = true;
      return Insertion{};
    }
    // A route already late takes requests at a price for the lateness they add; the others
    // stay on time, where the walk stops early and an iteration stays cheap.
    const Route& target = plan.routes[route];
    Insertion cell =
        late_price > 0.0 && target.warp > 0.0
            ? best_late_insertion(instance, target, static_cast<int>(route), pickup, late_price)
            : best_insertion(instance, target, static_cast<int>(route), pickup);
    if (noise > 0.0 && cell.found()) {
      cell.cost = std::max(0.0, cell.cost + noise * (2.0 * uniform_unit(rng) - 1.0));
    }
    return cell;
  };
  const std::size_t route_count = plan.routes.size();
  std::vector<std::vector<Insertion>> cells(pending.size(), std::vector<Insertion>(route_count));
  for (std::size_t q = 0; q < pending.size(); ++q) {
    for (std::size_t r = 0; r < route_count; ++r) {
      cells[q][r] = evaluate(r, pending[q]);
    }
  }
  std::vector<Ranking> ranks(pending.size());
  for (std::size_t q = 0; q < pending.size(); ++q) {
    ranks[q] = rank_request(cells[q], k);
  }
  std::vector<int> left_out;
  const auto take = [&](std::size_t q) {
    pending[q] = pending.back();
    pending.pop_back();
    cells[q] = std::move(cells.back());
    cells.pop_back();
    ranks[q] = ranks.back();
    ranks.pop_back();
  };
  while (!pending.empty()) {
    if (timed_out) {
      return std::nullopt;
    }
    std::size_t chosen = 0;
    Ranking chosen_rank;
    // A request that fits nowhere now fits nowhere later either: insertions only take
    // slack away from routes.
    for (std::size_t q = pending.size(); q-- > 0;) {
      const Ranking rank = ranks[q];
      if (rank.feasible == 0) {
        left_out.push_back(pending[q]);
        take(q);
        if (chosen == pending.size()) {
          chosen = q;
        }
        continue;
      }
      if (rank.key > chosen_rank.key ||
          (rank.key == chosen_rank.key && rank.cheapest < chosen_rank.cheapest)) {
        chosen = q;
        chosen_rank = rank;
      }
    }
    if (pending.empty()) {
      break;
    }
    const std::vector<Insertion>& row = cells[chosen];
    const Insertion insertion =
        *std::min_element(row.begin(), row.end(),
                          [](const Insertion& a, const Insertion& b) { return a.cost < b.cost; });
    if (!apply_insertion(instance, plan, insertion, pending[chosen], late_price > 0.0)) {
      return std::nullopt;
    }
    take(chosen);
    const std::size_t changed = static_cast<std::size_t>(insertion.route);
    for (std::size_t q = 0; q < pending.size(); ++q) {
      const double before = cells[q][changed].cost;
      cells[q][changed] = evaluate(changed, pending[q]);
      update_rank(ranks[q], cells[q], k, before, cells[q][changed].cost);
    }
  }
  if (late_price > 0.0) {
    return place_late(instance, plan, left_out, late_price);
  }
  return left_out;
}

namespace {

bool better(const Plan& a, const Plan& b) {
  if (a.routes.size() != b.routes.size()) {
    return a.routes.size() < b.routes.size();
  }
  return a.distance < b.distance - 1e-9;
}

// Between 4 and 40% of the requests, capped so that a thousand-task instance still
// gets through many iterations.
int removal_count(int requests, Rng& rng) {
  const int low = std::min(4, requests);
  const int high = std::max(low, std::min(60, (requests * 4) / 10));
  return low + uniform_int(rng, high - low + 1);
}

}  // namespace

namespace {

// The working plan may leave requests out (the bank), at a price per request, and may
// be late, at a price per unit of warp, so that the search can pass through plans the
// routes cannot yet complete on time; only complete plans on time become the best.
struct SearchState {
  Plan current;
  std::vector<int> bank;
  Plan best;
  double penalty = 0.0;     // per request in the bank
  double late_price = 0.0;  // per unit of warp
};

// A request left out costs one or three longest legs, the two taking turns each time the
// search returns to the best plan. The cheap price lets it wander through partial plans,
// which is what rearranges long routes (LR2, LRC2); the dear one keeps it near complete
// plans, which short tight routes (LR1) need. Neither alone did well on both.
constexpr double kBankPenaltyShares[] = {1.0, 3.0};

// Some requests fit only in rare arrangements; a partial plan that has not found its way
// back to a complete one after this many iterations is given up for the best plan.
constexpr std::uint64_t kPartialStepsBeforeReturn = 1000;

// Every this many iterations in the first half of a search, a route is taken out
// altogether, its requests banked: an attempt at one route fewer that, when it fails,
// costs kPartialStepsBeforeReturn iterations of distance search.
constexpr std::uint64_t kEliminationGap = 2000;
constexpr double kEliminationUntil = 0.5;

// Share of the round's start distance that the annealing takes half of the time at first.
constexpr double kHotShare = 0.03;

// On the long-route classes one cooling over the whole phase often froze in a plan up to
// 25% above the best known, a different one for each seed. Two rounds, the second hot
// again from the best plan of the first, ended lower in 12 of 16 such runs (four
// instances, four seeds); three rounds did worse than two in the eight runs tried.
constexpr int kAnnealingRounds = 2;

// On instances of many short routes an iteration is cheap, and the annealing could hold
// one plan for hundreds of thousands of them: lrc201 ended 3.5% above its best known on
// most seeds. After this many iterations without a new best, the search goes back to the
// best plan and heats again, hotter than a round start, to cool over what is left of the
// round. That took lrc201 to its best known on 4 of 8 seeds (none before). On long
// routes an iteration costs ten times more: a whole round there is about this long, so a
// stall can only come at the very end of a round that found nothing, and changes little.
constexpr std::uint64_t kStallSteps = 20000;
constexpr double kReheatShare = 0.06;

// On the long-route classes about four recreates in five left a request over, since a
// long route rarely has room on time for what a ruin took out; the search then only got
// through by small moves. Allowing lateness at a price lets it pass through late plans
// instead. At a fixed price of 3 LRC2_2_10 ended 0.6 to 6.6% above its best known in
// four runs (9.4 to 26.4% without), but LR2_2_6 stayed in late plans and ended 23%
// above; at a price 1 three runs of eight lost a vehicle. So the price adapts to keep
// between 30 and 60% of the candidates of each segment on time, and never falls below
// the start price.
constexpr double kLatePriceStart = 3.0;
constexpr double kLatePriceCeiling = 1000.0;
constexpr double kFewOnTime = 0.3;
constexpr double kManyOnTime = 0.6;
constexpr double kLatePriceRise = 1.2;
constexpr double kLatePriceFall = 0.85;

// The long-route searches end where their first few thousand iterations lead them, a
// different place for each seed: on LRC2_2_10 the best after 2000 iterations and the end
// went together over eight seeds. So the phase first runs a few short searches from the
// plan it is given, each on its own share, and spends the rest on the best of them. On
// LR2_2_6, LR2_2_7, LRC2_2_4 and LRC2_2_10 at 30 s, seeds 42 to 45: four starts on half
// of the phase ended 6.3% above the best known on average over two sweeps, one search
// 8.0% over two; in one sweep each, two starts on half 9.3%, eight on a quarter 7.3%,
// four on a quarter 6.4%, four on three quarters 6.7%.
constexpr int kStarts = 4;
constexpr double kStartsShare = 0.5;

double adapted_late_price(double price, int on_time, int candidates) {
  const double share = candidates > 0 ? static_cast<double>(on_time) / candidates : 1.0;
  if (share < kFewOnTime) {
    return std::min(kLatePriceCeiling, price * kLatePriceRise);
  }
  if (share > kManyOnTime) {
    return std::max(kLatePriceStart, price * kLatePriceFall);
  }
  return price;
}

double cost(const SearchState& state, const Plan& plan, const std::vector<int>& bank) {
  return plan.distance + state.penalty * static_cast<double>(bank.size()) +
         state.late_price * plan_warp(plan);
}

// Takes the candidate if it is a new best, improves on the current plan, or passes the
// annealing test; returns the operator score it earns.
double accept(SearchState& state, Plan& candidate, std::vector<int>& bank, double temperature,
              Rng& rng) {
  if (bank.empty() && plan_feasible(candidate) && better(candidate, state.best)) {
    state.best = candidate;
    state.current = std::move(candidate);
    state.bank.clear();
    return kScoreBest;
  }
  const double now = cost(state, state.current, state.bank);
  const double next = cost(state, candidate, bank);
  if (next < now - 1e-9) {
    state.current = std::move(candidate);
    state.bank = std::move(bank);
    return kScoreBetter;
  }
  if (uniform_unit(rng) < std::exp((now - next) / temperature)) {
    state.current = std::move(candidate);
    state.bank = std::move(bank);
    return kScoreAccepted;
  }
  return 0.0;
}

// Takes the smaller of two random routes out of the plan altogether and puts its requests
// in the bank. The search then has kPartialStepsBeforeReturn iterations to place them in
// the other routes; if it does, the plan has one route fewer and is a new best.
void eliminate_route(const Instance& instance, SearchState& state, Rng& rng) {
  Plan& plan = state.current;
  const int count = static_cast<int>(plan.routes.size());
  int victim = uniform_int(rng, count);
  const int other = uniform_int(rng, count);
  if (plan.routes[static_cast<std::size_t>(other)].task_count() <
      plan.routes[static_cast<std::size_t>(victim)].task_count()) {
    victim = other;
  }
  const std::vector<int> requests =
      requests_of(instance, plan.routes[static_cast<std::size_t>(victim)]);
  remove_requests(instance, plan, requests);
  drop_empty_routes(plan);
  state.bank.insert(state.bank.end(), requests.begin(), requests.end());
}

void record(OperatorStats& stats, int op, double score) {
  stats.score[static_cast<std::size_t>(op)] += score;
  ++stats.uses[static_cast<std::size_t>(op)];
}

}  // namespace

double cooling_done(double progress, double from) {
  const double span = 1.0 - from;
  return span > 0.0 ? std::clamp((progress - from) / span, 0.0, 1.0) : 1.0;
}

AnnealingPoint annealing_point(double phase_progress, int rounds) {
  const double scaled = phase_progress * static_cast<double>(rounds);
  const int round = std::clamp(static_cast<int>(scaled), 0, rounds - 1);
  return AnnealingPoint{round, std::min(1.0, scaled - static_cast<double>(round))};
}

namespace {

void search_distance(const Instance& instance, Plan& plan, Rng& rng, const PhaseLimits& limits,
                     std::uint64_t& iterations) {
  const int requests = static_cast<int>(instance.pickups.size());
  const Scales scales = make_scales(instance);
  OperatorStats removal(kRemovalCount);
  OperatorStats recreate(kRecreateCount);
  keep_segments(instance, plan, true);
  SearchState state{plan, {}, plan, kBankPenaltyShares[0] * scales.distance, kLatePriceStart};
  int candidates = 0;
  int on_time = 0;
  std::uint64_t returns = 0;
  std::uint64_t partial_steps = 0;
  std::uint64_t last_elimination = 0;
  // Each round starts hot enough to take a candidate 3% longer half of the time, and
  // cools geometrically to a thousandth of that by its end.
  double hot = kHotShare * plan.distance / std::log(2.0);
  double cooling_from = 0.0;
  int round = 0;
  std::uint64_t steps = 0;
  std::uint64_t last_best = 0;
  // A new round and a stalled search both start again from the best plan, hot to take a
  // candidate `share` longer half of the time, cooling from `from` to the round's end.
  const auto heat_from_best = [&](double share, double from) {
    state.current = state.best;
    state.bank.clear();
    partial_steps = 0;
    hot = share * state.best.distance / std::log(2.0);
    cooling_from = from;
    last_best = steps;
  };
  while (!limits.exhausted(steps)) {
    ++steps;
    ++iterations;
    const AnnealingPoint point = annealing_point(limits.progress(steps), kAnnealingRounds);
    if (point.round != round) {
      round = point.round;
      heat_from_best(kHotShare, 0.0);
    }
    if (steps - last_best > kStallSteps) {
      heat_from_best(kReheatShare, point.progress);
    }
    const double temperature = hot * std::pow(0.001, cooling_done(point.progress, cooling_from));
    if (state.bank.empty() && state.current.routes.size() > 1 &&
        steps >= last_elimination + kEliminationGap && limits.progress(steps) < kEliminationUntil) {
      eliminate_route(instance, state, rng);
      last_elimination = steps;
    }
    const int remove_op = roulette(removal, rng);
    const int insert_op = roulette(recreate, rng);
    Plan candidate = state.current;
    std::vector<int> pending =
        ruin(instance, candidate, scales, remove_op, removal_count(requests, rng), rng);
    pending.insert(pending.end(), state.bank.begin(), state.bank.end());
    const int regret = insert_op % 3 + 1;
    const double noise = insert_op >= kNoisyGreedy ? kNoiseShare * scales.distance : 0.0;
    double score = 0.0;
    std::optional<std::vector<int>> left_out = insert_by_regret(
        instance, candidate, pending, regret, noise, rng, limits.end, state.late_price);
    if (left_out) {
      // Empty routes stay while requests wait in the bank, so a partial plan never
      // looks like it saves a route.
      if (left_out->empty()) {
        drop_empty_routes(candidate);
      }
      ++candidates;
      on_time += plan_feasible(candidate) ? 1 : 0;
      score = accept(state, candidate, *left_out, temperature, rng);
      if (score == kScoreBest) {
        last_best = steps;
      }
    }
    partial_steps = state.bank.empty() && plan_feasible(state.current) ? 0 : partial_steps + 1;
    if (partial_steps > kPartialStepsBeforeReturn) {
      state.current = state.best;
      state.bank.clear();
      partial_steps = 0;
      ++returns;
      state.penalty = kBankPenaltyShares[returns % 2] * scales.distance;
    }
    record(removal, remove_op, score);
    record(recreate, insert_op, score);
    if (steps % kSegment == 0) {
      end_segment(removal);
      end_segment(recreate);
      state.late_price = adapted_late_price(state.late_price, on_time, candidates);
      candidates = 0;
      on_time = 0;
    }
  }
  plan = std::move(state.best);
  keep_segments(instance, plan, false);
}

}  // namespace

void improve_distance(const Instance& instance, Plan& plan, Rng& rng, const PhaseLimits& limits,
                      std::uint64_t& iterations) {
  if (instance.pickups.empty() || plan.routes.empty()) {
    return;
  }
  const Plan start = plan;
  for (int s = 0; s < kStarts; ++s) {
    const double from = kStartsShare * s / kStarts;
    Plan trial = start;
    search_distance(instance, trial, rng, limits.part(from, from + kStartsShare / kStarts),
                    iterations);
    if (s == 0 || better(trial, plan)) {
      plan = std::move(trial);
    }
  }
  search_distance(instance, plan, rng, limits.part(kStartsShare, 1.0), iterations);
}

}  // namespace dravon
