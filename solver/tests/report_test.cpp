#include <gtest/gtest.h>

#include <sstream>

#include "incumbent.h"
#include "report.h"

namespace dravon {
namespace {

TEST(Report, PrintsTheLinesTheHarnessReads) {
  SolveOutcome outcome;
  outcome.routes = {{5, 12, 7, 3}, {1, 2}};
  // Rounded to four decimals this prints as 828.9369; the seconds below, 9.984, print as 9.98.
  outcome.distance = 828.93686;
  outcome.iterations = 12345;
  outcome.seconds = 9.984;
  outcome.runs = 17;
  outcome.inner_iterations = 4242;
  EXPECT_EQ(format_report(outcome),
            "Vehicles: 2\n"
            "Distance: 828.9369\n"
            "Search: 12345 iterations in 9.98 s\n"
            "GES_TOTAL: runs=17, inner_iters=4242\n"
            "Route 1: 5 12 7 3\n"
            "Route 2: 1 2\n");
}

TEST(Report, PrintsZeroVehiclesForAnInstanceWithoutRequests) {
  // Nothing is set, so the zeros come from the type's own defaults, and no route line follows.
  const SolveOutcome outcome;
  EXPECT_EQ(format_report(outcome),
            "Vehicles: 0\n"
            "Distance: 0.0000\n"
            "Search: 0 iterations in 0.00 s\n"
            "GES_TOTAL: runs=0, inner_iters=0\n");
}

Plan plan_of(std::size_t routes, double distance) {
  Plan plan;
  plan.routes.resize(routes);
  plan.distance = distance;
  return plan;
}

// Only a plan better than every one offered before is printed, and only when its pair reads
// differently from the last one printed.
TEST(Incumbent, PrintsEachPlanBetterThanAllBeforeItAsItComes) {
  std::ostringstream out;
  Incumbent incumbent(&out);
  const struct {
    std::size_t routes;
    double distance;
    const char* printed;
  } offers[] = {
      {3, 100.0, "Vehicles: 3\nDistance: 100.0000\n"},
      {3, 101.0, ""},                                   // longer
      {3, 100.0, ""},                                   // no shorter
      {4, 50.0, ""},                                    // more routes
      {2, 150.0, "Vehicles: 2\nDistance: 150.0000\n"},  // fewer routes, however long
      {2, 149.99999, ""},                               // shorter, but reads the same
      {2, 140.0, "Vehicles: 2\nDistance: 140.0000\n"},
  };
  for (const auto& offer : offers) {
    SCOPED_TRACE(offer.distance);
    out.str("");
    incumbent.offer(plan_of(offer.routes, offer.distance));
    EXPECT_EQ(out.str(), offer.printed);
  }
  Incumbent silent(nullptr);
  silent.offer(plan_of(1, 1.0));  // nowhere to print: nothing happens
}

}  // namespace
}  // namespace dravon
