#include "improvement.h"

#include <algorithm>

#include "route_minimisation.h"
#include "string_search.h"

namespace dravon {

namespace {

// The phase opens with a block in which whole routes are taken out now and then, their
// requests put in a bank at a price and offered again at every iteration, so that the
// plan can pass through partial plans to one with a route fewer. The ejection search
// that removed routes before had left LC1_2_3 and LC1_2_10 at 18 routes where this
// reaches 17. With take-outs in every search instead, eight runs on four long-route
// instances (LR2, LRC2) ended 5.2% above their best known on average against 3.0%: each
// take-out there is a long walk through partial plans that ends where it began.
constexpr double kTakeOutShare = 0.125;
// A banked request costs three of the longest legs of the instance.
constexpr double kBankPrice = 3.0;

// Where a search ends is set mostly by the plan it starts from: on LRC2_2_10 one run ended
// between 3.7% and 22% above the best known depending on the seed, and 300 s instead of 30
// did not take LR2_2_6 below 6%. What decides is which requests share a route; moves that
// keep every route on time rarely change that on a plan with as few routes as these. So the
// rest of the phase races short searches from different assignments: the first from the
// block's plan, each of the others from a copy with most requests moved to other routes
// by the ejection search of route_minimisation.h (moved by absences instead, as route
// minimisation removes routes, the starts differed more but ended no better). The best
// of them then has the rest of the phase.
// Full sweeps of the 200-task set at 30 s left three instances more than 3% above the best
// known at equal vehicles with eight starts on 80% of the rest, seven and nine with four
// starts on half of it.
constexpr int kStarts = 8;
constexpr double kStartsShare = 0.8;
// A reassignment moves 70% of the requests; when they do not all fit back it tries half
// as many, down to 5%, all within the first quarter of the start's share.
constexpr double kReassignShare = 0.7;
constexpr double kSmallestReassign = 0.05;
constexpr double kReassignTime = 0.25;

// Moves most requests to other routes, fewer when that many do not fit back.
void reassign(const Instance& instance, Plan& plan, Rng& rng, Clock::time_point deadline) {
  for (double share = kReassignShare; share >= kSmallestReassign; share /= 2.0) {
    if (reassign_requests(instance, plan, rng, share, deadline) || Clock::now() >= deadline) {
      return;
    }
  }
}

}  // namespace

void improve_distance(const Instance& instance, Plan& plan, Rng& rng, const PhaseLimits& limits,
                      std::uint64_t& iterations, Incumbent* incumbent) {
  if (instance.pickups.empty() || plan.routes.empty() || limits.exhausted(0)) {
    return;
  }
  double longest_leg = 0.0;
  for (const double d : instance.matrix) {
    longest_leg = std::max(longest_leg, d);
  }
  const StringSearch search{instance, nearest_tasks(instance), kBankPrice * longest_leg, incumbent};
  anneal_strings(search, plan, rng, limits.part(0.0, kTakeOutShare), true, iterations);
  const auto race_point = [](int start) {
    return kTakeOutShare + (1.0 - kTakeOutShare) * kStartsShare * start / kStarts;
  };
  const Plan start = plan;
  for (int k = 0; k < kStarts; ++k) {
    const PhaseLimits piece = limits.part(race_point(k), race_point(k + 1));
    Plan trial = start;
    if (k > 0) {
      reassign(instance, trial, rng, piece.part(0.0, kReassignTime).end);
    }
    // The annealing cools over what is left of the start's share once it is reassigned.
    PhaseLimits rest = piece;
    rest.begin = std::min(rest.end, std::max(rest.begin, Clock::now()));
    anneal_strings(search, trial, rng, rest, false, iterations);
    if (k == 0 || better(trial, plan)) {
      plan = std::move(trial);
    }
  }
  anneal_strings(search, plan, rng, limits.part(race_point(kStarts), 1.0), false, iterations);
}

}  // namespace dravon
