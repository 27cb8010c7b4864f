/*
 * Compares format_report's whole output with literal text, so any change in wording, spacing or
 * precision fails.
 */
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace dravon
