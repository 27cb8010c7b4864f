#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "construction.h"
#include "routes.h"
#include "test_support.h"

namespace dravon {
namespace {

using Position = std::pair<int, int>;

// Calls visit(position, rebuilt) for every insertion of the request into the route, the
// route rebuilt with it and its data recomputed by the full forward pass: the slow,
// obviously right answer.
template <typename Visit>
void for_each_rebuilt_insertion(const Instance& instance, const Route& route, int pickup,
                                Visit&& visit) {
  const int delivery = instance.tasks[static_cast<std::size_t>(pickup)].delivery;
  for (int i = 0; i <= route.task_count(); ++i) {
    for (int j = i; j <= route.task_count(); ++j) {
      Route trial = route;
      trial.nodes.insert(trial.nodes.begin() + i + 1, pickup);
      trial.nodes.insert(trial.nodes.begin() + j + 2, delivery);
      refresh_route(instance, trial);
      visit(Position{i, j}, trial);
    }
  }
}

std::map<Position, double> brute_force_insertions(const Instance& instance, const Route& route,
                                                  int pickup) {
  std::map<Position, double> feasible;
  for_each_rebuilt_insertion(instance, route, pickup, [&](Position at, const Route& trial) {
    if (trial.feasible) {
      feasible[at] = trial.distance - route.distance;
    }
  });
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

// Taking a group of requests out at once, as a ruin does, leaves what taking them out one
// by one leaves: the same routes, route indices and distance, and each route's data as a route
// built afresh from its tasks has it. The group spans several routes, names one request twice and
// one already taken out.
TEST(PlanEdits, GroupRemovalMatchesOneByOne) {
  const Instance instance = testing::load_lc101();
  Rng rng = make_rng(7);
  Plan start = construct(instance, Method::kLegacy, rng, testing::kNoDeadline);
  const int absent = instance.pickups[1];
  remove_request(instance, start, absent);
  std::vector<int> group;
  for (std::size_t k = 0; k < instance.pickups.size(); k += 4) {
    group.push_back(instance.pickups[k]);
  }
  group.push_back(group.front());
  group.push_back(absent);

  Plan one_by_one = start;
  for (const int pickup : group) {
    remove_request(instance, one_by_one, pickup);
  }
  Plan at_once = start;
  remove_requests(instance, at_once, group);

  EXPECT_EQ(at_once.route_of, one_by_one.route_of);
  EXPECT_NEAR(at_once.distance, one_by_one.distance, 1e-6);
  ASSERT_EQ(at_once.routes.size(), one_by_one.routes.size());
  for (std::size_t r = 0; r < at_once.routes.size(); ++r) {
    const Route& a = at_once.routes[r];
    const Route& b = one_by_one.routes[r];
    EXPECT_EQ(a.nodes, b.nodes) << "route " << r;
    EXPECT_EQ(a.start, b.start) << "route " << r;
    EXPECT_EQ(a.latest, b.latest) << "route " << r;
    const Route fresh =
        make_route(instance, std::vector<int>(a.nodes.begin() + 1, a.nodes.end() - 1));
    EXPECT_EQ(a.start, fresh.start) << "route " << r;
    EXPECT_EQ(a.latest, fresh.latest) << "route " << r;
    EXPECT_EQ(a.load, fresh.load) << "route " << r;
    EXPECT_NEAR(a.distance, fresh.distance, 1e-9) << "route " << r;
  }
}

}  // namespace
}  // namespace dravon
