#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "construction.h"
#include "routes.h"
#include "test_support.h"

namespace dravon {
namespace {

using Position = std::pair<int, int>;

// Every insertion of the request into the route, judged by rebuilding the route and
// running the full forward pass: the slow, obviously right answer.
std::map<Position, double> brute_force_insertions(const Instance& instance, const Route& route,
                                                  int pickup) {
  std::map<Position, double> feasible;
  const int delivery = instance.tasks[static_cast<std::size_t>(pickup)].delivery;
  for (int i = 0; i <= route.task_count(); ++i) {
    for (int j = i; j <= route.task_count(); ++j) {
      Route trial = route;
      trial.nodes.insert(trial.nodes.begin() + i + 1, pickup);
      trial.nodes.insert(trial.nodes.begin() + j + 2, delivery);
      if (refresh_route(instance, trial)) {
        feasible[{i, j}] = trial.distance - route.distance;
      }
    }
  }
  return feasible;
}

// The walk prunes with start times and latest-start bounds; it must find exactly the
// insertions a full re-evaluation accepts, at the same cost.
TEST(InsertionWalk, AgreesWithFullReevaluation) {
  const Instance instance = testing::load_lc101();
  // Two starting plans with different route shapes: tight file-order routes and the
  // looser sweep routes.
  for (const Method method : {Method::kLegacy, Method::kCluster2004}) {
    Rng rng = make_rng(3);
    const Plan start = construct(instance, method, rng, testing::kNoDeadline);
    for (const int pickup : instance.pickups) {
      Plan plan = start;
      remove_request(instance, plan, pickup);
      for (std::size_t r = 0; r < plan.routes.size(); ++r) {
        SCOPED_TRACE("method " + std::string(method_name(method)) + " request " +
                     std::to_string(pickup) + " route " + std::to_string(r));
        const Route& route = plan.routes[r];
        std::map<Position, double> walked;
        walk_insertions(instance, route, pickup, [&](int i, int j, double cost) {
          walked[{i, j}] = cost;
          return true;
        });
        const std::map<Position, double> expected = brute_force_insertions(instance, route, pickup);
        ASSERT_EQ(walked.size(), expected.size());
        for (const auto& [position, cost] : expected) {
          ASSERT_TRUE(walked.count(position)) << position.first << "," << position.second;
          EXPECT_NEAR(walked[position], cost, 1e-9);
        }
      }
    }
  }
}

// Insertion and removal keep the plan's bookkeeping equal to a recount from scratch.
TEST(PlanEdits, KeepRouteIndexAndDistanceInStep) {
  const Instance instance = testing::load_lc101();
  Rng rng = make_rng(5);
  Plan plan = construct(instance, Method::kLegacy, rng, testing::kNoDeadline);
  for (std::size_t k = 0; k < instance.pickups.size(); k += 3) {
    const int pickup = instance.pickups[k];
    remove_request(instance, plan, pickup);
    EXPECT_EQ(plan.route_of[static_cast<std::size_t>(pickup)], -1);
    const Insertion best = best_insertion(instance, plan, pickup);
    ASSERT_TRUE(best.found());
    ASSERT_TRUE(apply_insertion(instance, plan, best, pickup));
  }
  drop_empty_routes(plan);
  for (std::size_t r = 0; r < plan.routes.size(); ++r) {
    for (const int node : plan.routes[r].nodes) {
      if (node != 0) {
        EXPECT_EQ(plan.route_of[static_cast<std::size_t>(node)], static_cast<int>(r))
            << "task " << node;
      }
    }
  }
  const RouteList list = to_route_list(plan);
  EXPECT_NEAR(plan.distance, route_list_distance(instance, list), 1e-6);
  const Result<Done> status = check_solution(instance, list, route_list_distance(instance, list));
  EXPECT_TRUE(status.ok()) << status.error();
}

}  // namespace
}  // namespace dravon
