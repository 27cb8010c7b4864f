#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "checker.h"
#include "construction.h"
#include "improvement.h"
#include "route_minimisation.h"
#include "solve.h"
#include "string_search.h"
#include "test_support.h"

namespace dravon {
namespace {

SolveSettings budgeted(Method method, std::uint64_t seed, std::uint64_t budget) {
  SolveSettings settings;
  settings.method = method;
  settings.seed = seed;
  // Far more time than the budget needs, so the budget alone ends each phase.
  settings.time_limit_seconds = 600;
  settings.max_iterations = budget;
  settings.started = Clock::now();
  return settings;
}

PhaseLimits steps_only(std::uint64_t steps) {
  const Clock::time_point now = Clock::now();
  return PhaseLimits{now, now + std::chrono::hours(1), steps};
}

// Eight requests with windows as wide as the horizon: many places fit each request.
const char* const kWideWindows =
    "4\t20\t1\n"
    "0\t50\t50\t0\t0\t1000\t0\t0\t0\n"
    "1\t79\t32\t5\t0\t1000\t10\t0\t2\n"
    "2\t94\t45\t-5\t0\t1000\t10\t1\t0\n"
    "3\t88\t94\t5\t0\t1000\t10\t0\t4\n"
    "4\t83\t67\t-5\t0\t1000\t10\t3\t0\n"
    "5\t3\t59\t5\t0\t1000\t10\t0\t6\n"
    "6\t99\t31\t-5\t0\t1000\t10\t5\t0\n"
    "7\t83\t6\t5\t0\t1000\t10\t0\t8\n"
    "8\t20\t14\t-5\t0\t1000\t10\t7\t0\n"
    "9\t47\t60\t5\t0\t1000\t10\t0\t10\n"
    "10\t31\t48\t-5\t0\t1000\t10\t9\t0\n"
    "11\t69\t13\t5\t0\t1000\t10\t0\t12\n"
    "12\t73\t31\t-5\t0\t1000\t10\t11\t0\n"
    "13\t1\t93\t5\t0\t1000\t10\t0\t14\n"
    "14\t27\t52\t-5\t0\t1000\t10\t13\t0\n"
    "15\t35\t23\t5\t0\t1000\t10\t0\t16\n"
    "16\t98\t49\t-5\t0\t1000\t10\t15\t0\n";

TEST(Search, SameSeedAndBudgetGiveTheSamePlan) {
  const Instance instance = testing::load_lc101();
  const SolveOutcome first = solve(instance, budgeted(Method::kLegacy, 11, 25));
  const SolveOutcome second = solve(instance, budgeted(Method::kLegacy, 11, 25));
  EXPECT_EQ(first.routes, second.routes);
  EXPECT_EQ(first.distance, second.distance);
  EXPECT_EQ(first.iterations, 25U);
  EXPECT_EQ(first.runs, second.runs);
  EXPECT_EQ(first.inner_iterations, second.inner_iterations);
}

// A budget long enough for every take-out, start and reassignment of the distance phase,
// on a plan this small: the run must still repeat and end complete.
TEST(Search, RepeatsOverALongBudget) {
  const Instance instance = testing::parse_fixture(kWideWindows);
  const SolveOutcome first = solve(instance, budgeted(Method::kLegacy, 3, 60000));
  const SolveOutcome second = solve(instance, budgeted(Method::kLegacy, 3, 60000));
  EXPECT_EQ(first.routes, second.routes);
  EXPECT_EQ(first.distance, second.distance);
  const Result<Done> status = check_solution(instance, first.routes, first.distance);
  EXPECT_TRUE(status.ok()) << status.error();
}

TEST(Search, EveryMethodEndsFeasible) {
  const Instance instance = testing::load_lc101();
  for (const Method method : kAllMethods) {
    SCOPED_TRACE(std::string(method_name(method)));
    Rng rng = make_rng(1);
    const Plan built = construct(instance, method, rng, testing::kNoDeadline);
    const RouteList built_routes = to_route_list(built);
    const Result<Done> construction =
        check_solution(instance, built_routes, route_list_distance(instance, built_routes));
    EXPECT_TRUE(construction.ok()) << construction.error();

    const SolveOutcome outcome = solve(instance, budgeted(method, 1, 10));
    const Result<Done> searched = check_solution(instance, outcome.routes, outcome.distance);
    EXPECT_TRUE(searched.ok()) << searched.error();
    EXPECT_LE(outcome.routes.size(), built_routes.size());
  }
}

// A construction that runs out of time must still hand over a complete, feasible plan:
// whatever is not placed yet gets a route of its own.
TEST(Construction, PlacesEveryRequestEvenPastTheDeadline) {
  const Instance instance = testing::load_lc101();
  const Clock::time_point already_passed = Clock::now() - std::chrono::seconds(1);
  for (const Method method : kAllMethods) {
    SCOPED_TRACE(std::string(method_name(method)));
    Rng rng = make_rng(1);
    const Plan plan = construct(instance, method, rng, already_passed);
    const RouteList routes = to_route_list(plan);
    const Result<Done> status =
        check_solution(instance, routes, route_list_distance(instance, routes));
    EXPECT_TRUE(status.ok()) << status.error();
    EXPECT_LE(routes.size(), instance.pickups.size());
  }
}

// From one route per request, freeing routes is easy; the phase must do it within its
// budget (too small here for any polishing) and hand back a complete, feasible plan although
// the budget runs out in the middle of an attempt, with requests absent.
TEST(RouteMinimisation, FreesRoutesFromASparsePlan) {
  const Instance instance = testing::load_lc101();
  Plan plan = make_empty_plan(instance);
  for (const int pickup : instance.pickups) {
    open_route(instance, plan, pickup);
  }
  const std::size_t before = plan.routes.size();
  Rng rng = make_rng(9);
  RouteMinimisationStats stats;
  minimise_routes(instance, plan, rng, steps_only(5), stats);
  EXPECT_EQ(stats.inner_iterations, 5U);
  EXPECT_GE(stats.runs, 2U);
  EXPECT_LT(plan.routes.size(), before);
  const RouteList routes = to_route_list(plan);
  const Result<Done> status =
      check_solution(instance, routes, route_list_distance(instance, routes));
  EXPECT_TRUE(status.ok()) << status.error();
}

TEST(RouteMinimisation, MergesBeyondTheDemandOverCapacity) {
  // Two requests of 6 with capacity 10: the first can be delivered before the second
  // is picked up, so one route serves both although their total demand exceeds it.
  const char* const text =
      "2\t10\t1\n"
      "0\t0\t0\t0\t0\t500\t0\t0\t0\n"
      "1\t10\t0\t6\t0\t500\t0\t0\t2\n"
      "2\t20\t0\t-6\t0\t500\t0\t1\t0\n"
      "3\t0\t10\t6\t0\t500\t0\t0\t4\n"
      "4\t0\t20\t-6\t0\t500\t0\t3\t0\n";
  const Instance instance = testing::parse_fixture(text);
  Plan plan = make_empty_plan(instance);
  for (const int pickup : instance.pickups) {
    open_route(instance, plan, pickup);
  }
  Rng rng = make_rng(1);
  RouteMinimisationStats stats;
  minimise_routes(instance, plan, rng, steps_only(10), stats);
  // The first attempt merges the two routes; a single route is not worth removing.
  EXPECT_EQ(stats.runs, 1U);
  EXPECT_EQ(plan.routes.size(), 1U);
  const RouteList routes = to_route_list(plan);
  const Result<Done> status =
      check_solution(instance, routes, route_list_distance(instance, routes));
  EXPECT_TRUE(status.ok()) << status.error();
}

// The distance phase is cut into parts (its opening block, its starts, then the rest); under a step
// budget the parts must use the whole budget, no step lost or counted twice, and on the
// clock they must tile the phase.
TEST(Improvement, PartsOfAPhaseAddUpToIt) {
  const double cuts[] = {0.0, 0.125, 0.25, 0.375, 0.5, 1.0};
  for (const std::uint64_t budget : {0ULL, 1ULL, 7ULL, 40ULL, 43ULL, 1000003ULL}) {
    const PhaseLimits whole = steps_only(budget);
    std::uint64_t total = 0;
    for (std::size_t k = 0; k + 1 < std::size(cuts); ++k) {
      total += *whole.part(cuts[k], cuts[k + 1]).max_steps;
    }
    EXPECT_EQ(total, budget);
  }
  const Clock::time_point now = Clock::now();
  const PhaseLimits clock{now, now + std::chrono::seconds(8), std::nullopt};
  for (std::size_t k = 0; k + 1 < std::size(cuts); ++k) {
    const PhaseLimits piece = clock.part(cuts[k], cuts[k + 1]);
    EXPECT_EQ(piece.begin - now, std::chrono::milliseconds(static_cast<int>(8000 * cuts[k])));
    EXPECT_EQ(piece.end - now, std::chrono::milliseconds(static_cast<int>(8000 * cuts[k + 1])));
  }
}

TEST(Improvement, NeverReturnsSomethingWorse) {
  const Instance instance = testing::load_lc101();
  for (const Method method : {Method::kLu2006, Method::kCluster2004}) {
    SCOPED_TRACE(std::string(method_name(method)));
    Rng rng = make_rng(4);
    Plan plan = construct(instance, method, rng, testing::kNoDeadline);
    const std::size_t routes_before = plan.routes.size();
    const double distance_before = plan.distance;
    std::uint64_t iterations = 0;
    improve_distance(instance, plan, rng, steps_only(40), iterations);
    EXPECT_EQ(iterations, 40U);
    EXPECT_LE(plan.routes.size(), routes_before);
    if (plan.routes.size() == routes_before) {
      EXPECT_LE(plan.distance, distance_before + 1e-9);
    }
    const RouteList routes = to_route_list(plan);
    const Result<Done> status =
        check_solution(instance, routes, route_list_distance(instance, routes));
    EXPECT_TRUE(status.ok()) << status.error();
  }
}

// Long enough for route take-outs and for returns from partial plans to the best one:
// the result is still complete, checked, no worse, and the same for the same seed.
TEST(Improvement, StaysCompleteAndRepeatableThroughPartialPlans) {
  const Instance instance = testing::load_lc101();
  std::vector<RouteList> results;
  for (int run = 0; run < 2; ++run) {
    Rng rng = make_rng(11);
    Plan plan = construct(instance, Method::kLegacy, rng, testing::kNoDeadline);
    const std::size_t routes_before = plan.routes.size();
    std::uint64_t iterations = 0;
    improve_distance(instance, plan, rng, steps_only(4500), iterations);
    EXPECT_LE(plan.routes.size(), routes_before);
    results.push_back(to_route_list(plan));
    const Result<Done> status =
        check_solution(instance, results.back(), route_list_distance(instance, results.back()));
    EXPECT_TRUE(status.ok()) << status.error();
  }
  EXPECT_EQ(results[0], results[1]);
}

// Which requests a plan serves, and whether its bookkeeping (route of each task, the
// distance) matches a recount from its routes.
std::set<int> served_set(const Instance& instance, const Plan& plan) {
  const std::vector<int> served = served_requests(instance, plan);
  return {served.begin(), served.end()};
}

void expect_bookkeeping(const Instance& instance, const Plan& plan) {
  for (std::size_t r = 0; r < plan.routes.size(); ++r) {
    EXPECT_TRUE(plan.routes[r].feasible) << "route " << r;
    for (const int node : plan.routes[r].nodes) {
      if (node != 0) {
        EXPECT_EQ(plan.route_of[static_cast<std::size_t>(node)], static_cast<int>(r));
      }
    }
  }
  EXPECT_NEAR(plan.distance, route_list_distance(instance, to_route_list(plan)), 1e-6);
}

// lc101 has more tasks than a list keeps, so the lists are cut: what is kept must be the
// nearest, nearest first, with neither the depot nor the task itself.
TEST(Improvement, NearestTasksKeepsTheNearestInOrder) {
  const Instance instance = testing::load_lc101();
  const NearestTasks nearest = nearest_tasks(instance);
  const int count = instance.task_count();
  ASSERT_EQ(nearest.size(), static_cast<std::size_t>(count));
  EXPECT_TRUE(nearest[0].empty());
  ASSERT_GT(count - 2, 100);
  for (int a = 1; a < count; ++a) {
    const std::vector<int>& list = nearest[static_cast<std::size_t>(a)];
    ASSERT_EQ(list.size(), 100u) << "task " << a;
    const std::set<int> kept(list.begin(), list.end());
    EXPECT_EQ(kept.size(), list.size()) << "task " << a << " lists one twice";
    EXPECT_FALSE(kept.count(0) || kept.count(a)) << "task " << a;
    for (std::size_t k = 1; k < list.size(); ++k) {
      EXPECT_LE(instance.distance(a, list[k - 1]), instance.distance(a, list[k])) << "task " << a;
    }
    const double farthest_kept = instance.distance(a, list.back());
    for (int b = 1; b < count; ++b) {
      if (b != a && !kept.count(b)) {
        EXPECT_GE(instance.distance(a, b), farthest_kept) << "task " << a << " left out " << b;
      }
    }
  }
}

// A ruin takes whole requests out, both visits of each, and nothing else; putting them
// back either serves every request again or, when something fits nowhere, says so: by
// failing, or by handing exactly the misfits back.
TEST(Improvement, StringsTakeWholeRequestsOutAndGreedyPutsThemBack) {
  const Instance instance = testing::load_lc101();
  Rng rng = make_rng(5);
  const Plan built = construct(instance, Method::kLegacy, rng, testing::kNoDeadline);
  const NearestTasks nearest = nearest_tasks(instance);
  const std::set<int> all(instance.pickups.begin(), instance.pickups.end());
  int refilled = 0;
  for (int round = 0; round < 200; ++round) {
    Plan plan = built;
    const std::vector<int> removed = remove_strings(instance, plan, nearest, 10.0, 10.0, rng);
    ASSERT_FALSE(removed.empty());
    std::set<int> expected = all;
    for (const int pickup : removed) {
      EXPECT_EQ(plan.route_of[static_cast<std::size_t>(pickup)], -1);
      EXPECT_EQ(plan.route_of[static_cast<std::size_t>(instance.tasks[pickup].delivery)], -1);
      expected.erase(pickup);
    }
    EXPECT_EQ(expected.size() + removed.size(), all.size()) << "a request removed twice";
    EXPECT_EQ(served_set(instance, plan), expected);
    expect_bookkeeping(instance, plan);

    Plan strict = plan;
    if (insert_greedily(instance, strict, removed, 0.01, rng, nullptr)) {
      ++refilled;
      EXPECT_EQ(served_set(instance, strict), all);
      expect_bookkeeping(instance, strict);
    }
    std::vector<int> left_out;
    ASSERT_TRUE(insert_greedily(instance, plan, removed, 0.01, rng, &left_out));
    std::set<int> served = served_set(instance, plan);
    for (const int pickup : left_out) {
      EXPECT_TRUE(served.insert(pickup).second) << pickup << " both served and handed back";
    }
    EXPECT_EQ(served, all);
    expect_bookkeeping(instance, plan);
  }
  EXPECT_GT(refilled, 0);

  Plan no_routes = make_empty_plan(instance);
  const int pickup = instance.pickups.front();
  EXPECT_FALSE(insert_greedily(instance, no_routes, {pickup}, 0.0, rng, nullptr));
  std::vector<int> left_out;
  EXPECT_TRUE(insert_greedily(instance, no_routes, {pickup}, 0.0, rng, &left_out));
  EXPECT_EQ(left_out, std::vector<int>{pickup});
}

// Reassigning moves requests to other routes and keeps the plan complete, feasible and no
// larger; when it cannot finish (here: no time at all) it leaves the plan as it was.
TEST(RouteMinimisation, ReassignsRequestsWithoutOpeningRoutes) {
  const Instance instance = testing::parse_fixture(kWideWindows);
  Rng rng = make_rng(8);
  Plan built = make_empty_plan(instance);
  for (std::size_t k = 0; k < instance.pickups.size(); k += 2) {
    open_route(instance, built, instance.pickups[k]);
    const Insertion second = best_insertion(instance, built.routes.back(), static_cast<int>(k / 2),
                                            instance.pickups[k + 1]);
    ASSERT_TRUE(second.found());
    ASSERT_TRUE(apply_insertion(instance, built, second, instance.pickups[k + 1]));
  }
  const std::set<int> all(instance.pickups.begin(), instance.pickups.end());
  Plan plan = built;
  ASSERT_TRUE(reassign_requests(instance, plan, rng, 0.7, testing::kNoDeadline));
  EXPECT_LE(plan.routes.size(), built.routes.size());
  EXPECT_EQ(served_set(instance, plan), all);
  expect_bookkeeping(instance, plan);
  const RouteList routes = to_route_list(plan);
  const Result<Done> status =
      check_solution(instance, routes, route_list_distance(instance, routes));
  EXPECT_TRUE(status.ok()) << status.error();
  EXPECT_NE(routes, to_route_list(built));

  Plan untouched = built;
  EXPECT_FALSE(
      reassign_requests(instance, untouched, rng, 0.5, Clock::now() - std::chrono::seconds(1)));
  EXPECT_EQ(to_route_list(untouched), to_route_list(built));
  expect_bookkeeping(instance, untouched);
}

}  // namespace
}  // namespace dravon
