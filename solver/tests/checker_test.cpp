#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checker.h"
#include "test_support.h"

namespace dravon {
namespace {

// Depot at the origin, closing at 60. Request 1->2 lies along the x axis and request
// 3->4 along the y axis, ten units apart, so every leg is easy to work out by hand.
// Delivery 2 must start by 25; the capacity of 10 cannot carry both loads (5 and 6).
const char* const kTwoRequests =
    "2\t10\t1\n"
    "0\t0\t0\t0\t0\t60\t0\t0\t0\n"
    "1\t10\t0\t5\t0\t100\t0\t0\t2\n"
    "2\t20\t0\t-5\t0\t25\t0\t1\t0\n"
    "3\t0\t10\t6\t0\t100\t0\t0\t4\n"
    "4\t0\t20\t-6\t0\t100\t0\t3\t0\n";

struct CheckCase {
  std::string name;
  RouteList routes;
  double reported;
  std::string expected;  // fragment of the message; empty for a valid solution
};

TEST(Checker, JudgesEachKindOfSolution) {
  const Instance instance = testing::parse_fixture(kTwoRequests);
  const std::vector<CheckCase> cases = {
      {"valid", {{1, 2}, {3, 4}}, 80.0, ""},
      {"valid within tolerance", {{1, 2}, {3, 4}}, 80.0 + 5e-7, ""},
      {"task missing", {{1, 2}}, 40.0, "task 3 is not served"},
      {"task twice", {{1, 2}, {3, 4, 1}}, 80.0, "task 1 is served more than once"},
      {"unknown task", {{1, 2, 9}, {3, 4}}, 80.0, "unknown task 9"},
      {"depot inside a route", {{0, 1, 2}, {3, 4}}, 80.0, "unknown task 0"},
      {"empty route", {{1, 2}, {3, 4}, {}}, 80.0, "route 3 is empty"},
      {"delivery before pickup", {{2, 1}, {3, 4}}, 80.0, "delivery 2 comes before its pickup 1"},
      {"pair split over routes", {{1, 4}, {3, 2}}, 80.0, "are on different routes"},
      {"capacity exceeded", {{1, 3, 2, 4}}, 80.0, "exceeds the capacity 10"},
      {"time window missed", {{3, 4, 1, 2}}, 80.0, "service at task 2 starts at 52.3607"},
      {"late back at depot", {{1, 2, 3, 4}}, 80.0, "returns to the depot at 72.3607"},
      {"distance too short", {{1, 2}, {3, 4}}, 79.99, "differs from the recomputed 80.0000"},
      {"distance too long", {{1, 2}, {3, 4}}, 80.00001, "differs from the recomputed"},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Done> status = check_solution(instance, c.routes, c.reported);
    if (c.expected.empty()) {
      EXPECT_TRUE(status.ok()) << status.error();
    } else {
      EXPECT_FALSE(status.ok());
      EXPECT_NE(status.error().find(c.expected), std::string::npos) << status.error();
    }
  }
}

// Waiting is allowed: a vehicle that arrives early starts at the window's opening, and
// the later tasks are timed from that start, not from the arrival.
TEST(Checker, TimesLaterTasksFromTheWindowOpening) {
  const char* const text =
      "2\t10\t1\n"
      "0\t0\t0\t0\t0\t100\t0\t0\t0\n"
      "1\t10\t0\t5\t30\t40\t5\t0\t2\n"
      "2\t20\t0\t-5\t0\t100\t0\t1\t0\n"
      "3\t30\t0\t5\t0\t50\t0\t0\t4\n"
      "4\t40\t0\t-5\t0\t100\t0\t3\t0\n";
  const Instance instance = testing::parse_fixture(text);
  // Arrives at 1 at 10, waits until 30: early arrival is no violation.
  EXPECT_TRUE(check_solution(instance, {{1, 2}, {3, 4}}, 40.0 + 80.0).ok());
  // Without the wait, task 3 would start at 35; with it, at 55, after its latest 50.
  const Result<Done> status = check_solution(instance, {{1, 2, 3, 4}}, 80.0);
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.error().find("service at task 3 starts at 55.0000"), std::string::npos)
      << status.error();
}

}  // namespace
}  // namespace dravon
