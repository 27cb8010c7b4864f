#include "benchmark/solution_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/text.h"

namespace sorvik {
namespace {

// Two requests, worked by hand. Request 1: pickup 1 at (3, 4), 5 from the depot; delivery 2 at
// (6, 8), 5 further and 10 from the depot. Request 3: pickup 3 at (0, 4), 4 from the depot;
// delivery 4 at (0, 10), 6 further and 10 from the depot, open from 20 to 30. Routes "1 2" and
// "3 4" are 20 long each: route 1 serves 1 at 5 and 2 at 12 and is back at 24; route 2 serves 3
// at 4, waits at 4 from 11 to 20 and is back at 31. Fleet 3, capacity 10.
PdptwInstance small_instance() {
  const Result<PdptwInstance> instance = parse_instance(
      "3 10 1\n"
      "0 0 0 0 0 100 0 0 0\n"
      "1 3 4 5 0 50 2 0 2\n"
      "2 6 8 -5 0 60 2 1 0\n"
      "3 0 4 7 0 100 1 0 4\n"
      "4 0 10 -7 20 30 1 3 0\n");
  EXPECT_TRUE(instance.ok()) << instance.error();
  return instance.value();
}

// The solution of `lines`, read as a solver's route lines.
PrintedSolution printed(const std::vector<std::string>& lines) {
  RouteLines routes;
  for (const std::string& line : lines) {
    routes.read(line);
  }
  return printed_solution(routes, RouteLines{});
}

const std::vector<std::string> kGood = {"Route 1: 1 2", "Route 2: 3 4"};

TEST(CheckSolution, ACorrectSolutionPassesWithItsDistanceRecomputed) {
  const SolutionCheck check = check_solution(small_instance(), printed(kGood), 2, 40.0, "40.00");
  EXPECT_EQ(check.verdict, "ok");
  EXPECT_EQ(check.recomputed_distance, 40.0);
  // The depot at either end, as published solution files print it, changes nothing.
  EXPECT_EQ(check_solution(small_instance(), printed({"Route 1 : 0 1 2 0", "Route 2 : 0 3 4 0"}), 2,
                           40.0, "40")
                .verdict,
            "ok");
}

// Each kind of fault, alone in an otherwise correct solution, named with its route and task.
TEST(CheckSolution, EachFaultIsNamed) {
  struct Case {
    const char* label;
    std::vector<std::string> lines;
    std::string fault;
    std::function<void(PdptwInstance&)> change = [](PdptwInstance&) {};
    std::int32_t vehicles = 2;
    std::string distance = "40.00";
  };
  const Case cases[] = {
      {"no routes", {"Vehicles: 2"}, "no routes printed"},
      {"a word on a route line",
       {"Route 1: 1 2", "Route 2: 3 four"},
       "route 2: 'four' is not a task number"},
      {"the depot inside a route",
       {"Route 1: 1 0 2", "Route 2: 3 4"},
       "route 1 has the depot 0 inside it"},
      {"a task the instance does not have",
       {"Route 1: 1 2", "Route 2: 3 4 5"},
       "route 2 has task 5, which the instance does not have"},
      {"a task twice on one route",
       {"Route 1: 1 2 1", "Route 2: 3 4"},
       "task 1 is on route 1 twice"},
      {"a task on two routes",
       {"Route 1: 1 2", "Route 2: 3 4 2"},
       "task 2 is on route 1 and again on route 2"},
      {"a task missing", {"Route 1: 1 2", "Route 2: 3"}, "task 4 is in no route"},
      {"a delivery before its pickup",
       {"Route 1: 2 1", "Route 2: 3 4"},
       "task 2 (delivery of request 1) comes before its pickup on route 1"},
      {"a pickup and its delivery on different routes",
       {"Route 1: 1 4", "Route 2: 3 2"},
       "task 1 (pickup of request 1) is on route 1, its delivery task 2 on route 2"},
      {"a delivery met first, away from its pickup",
       {"Route 1: 4 1 2", "Route 2: 3"},
       "task 4 (delivery of request 3) is on route 1, its pickup task 3 on route 2"},
      {"over capacity",
       {"Route 1: 1 3 2 4"},
       "route 1 carries 12 after task 3, above the capacity 10",
       [](PdptwInstance&) {},
       1,
       "30.43"},
      {"a late service",
       {"Route 1: 1 2", "Route 2: 3 4"},
       "route 1 arrives at task 2 at 12, after its latest time 11.5",
       [](PdptwInstance& instance) { instance.tasks[2].latest = 11.5; }},
      {"a late service by a hair",
       {"Route 1: 1 2", "Route 2: 3 4"},
       "route 1 arrives at task 2 at 12, after its latest time 11.99999",
       [](PdptwInstance& instance) { instance.tasks[2].latest = 11.99999; }},
      {"a late return",
       {"Route 1: 1 2", "Route 2: 3 4"},
       "route 2 returns to the depot at 31, after its latest time 30",
       [](PdptwInstance& instance) { instance.tasks[0].latest = 30; }},
      {"more routes than the fleet",
       {"Route 1: 1 2", "Route 2: 3 4"},
       "2 routes, more than the fleet of 1",
       [](PdptwInstance& instance) { instance.fleet = 1; }},
      {"vehicles not matching the routes",
       {"Route 1: 1 2", "Route 2: 3 4"},
       "vehicles printed 3, routes 2",
       [](PdptwInstance&) {},
       3},
      {"a wrong distance",
       {"Route 1: 1 2", "Route 2: 3 4"},
       "distance printed 41.5, recomputed 40.00",
       [](PdptwInstance&) {},
       2,
       "41.5"},
      {"a distance that is no number",
       {"Route 1: 1 2", "Route 2: 3 4"},
       "distance printed nan is not a finite number",
       [](PdptwInstance&) {},
       2,
       "nan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PdptwInstance instance = small_instance();
    c.change(instance);
    const double distance = parse_f64(c.distance).value();
    EXPECT_EQ(check_solution(instance, printed(c.lines), c.vehicles, distance, c.distance).verdict,
              c.fault);
  }
}

TEST(CheckSolution, TheDistanceIsRecomputedUnlessATaskIsUnknown) {
  const PdptwInstance instance = small_instance();
  EXPECT_EQ(check_solution(instance, printed({"Route 1: 1 2"}), 1, 20.0, "20").recomputed_distance,
            20.0);
  EXPECT_EQ(
      check_solution(instance, printed({"Route 1: 1 2 9"}), 1, 20.0, "20").recomputed_distance,
      std::nullopt);
  EXPECT_EQ(check_solution(instance, printed({"Route 1: x"}), 1, 20.0, "20").recomputed_distance,
            std::nullopt);
}

TEST(PrintedTolerance, HalfAUnitInTheLastPrintedDigitAndAtLeastAMillionth) {
  const struct {
    const char* text;
    double tolerance;
  } cases[] = {
      {"828.94", 0.005},         {"829", 0.5},       {"8.2894e2", 0.005},
      {"828.9369", 828.9369e-6}, {"+828.94", 0.005}, {"828.", 0.5},
      {"82894E-2", 0.005},       {"8e2", 50},        {"828.936900000001", 828.936900000001e-6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(printed_tolerance(c.text, parse_f64(c.text).value()), c.tolerance);
  }
}

// 828.9369 long, as lc101's best known solution: one request served at one place, 414.46845
// from the depot.
TEST(CheckSolution, TheToleranceBothWays) {
  PdptwInstance instance;
  instance.fleet = 1;
  instance.capacity = 10;
  instance.tasks = {{0, 0, 0, 0, 10000, 0, 0, 0},
                    {414.46845, 0, 1, 0, 10000, 0, 0, 2},
                    {414.46845, 0, -1, 0, 10000, 0, 1, 0}};
  const PrintedSolution solution = printed({"Route 1: 1 2"});
  EXPECT_EQ(check_solution(instance, solution, 1, 828.94, "828.94").verdict, "ok");
  EXPECT_EQ(check_solution(instance, solution, 1, 828.9369, "828.9369").verdict, "ok");
  EXPECT_EQ(check_solution(instance, solution, 1, 829, "829").verdict, "ok");
  EXPECT_EQ(check_solution(instance, solution, 1, 828.93, "828.93").verdict,
            "distance printed 828.93, recomputed 828.94");
  // Four decimals are finer than a millionth of the distance, which is what they get.
  EXPECT_EQ(check_solution(instance, solution, 1, 828.9377, "828.9377").verdict, "ok");
  // The recomputed distance has the printed one's decimals, so that the difference shows.
  EXPECT_EQ(check_solution(instance, solution, 1, 828.9385, "828.9385").verdict,
            "distance printed 828.9385, recomputed 828.9369");
}

}  // namespace
}  // namespace sorvik
