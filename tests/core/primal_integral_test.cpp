/*
 * Checks the primal integral, the average over the time limit of how far a run's best solution so
 * far lies above the BKS. primal_gap rates a single trajectory point from 0 to a cap of 10,
 * primal_gap_steps turns a trajectory into steps over the share of time used, and primal_integral
 * averages them. run_primal_integral applies this to a run record, and compare_primal_integrals
 * ranks two results.
 */
#include "core/primal_integral.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace sorvik {
namespace {

// With a distance of 100, a point's excess distance reads directly as its gap in percent: 105 is
// 5% longer.
const Objective kBks{10, 100.0};

TEST(PrimalGap, ByVehiclesFirstThenTheDistanceWithinTheCap) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A point is written as time, vehicles, distance. The gap is cut at both ends: 250 would be 150%
  // but counts as 10, and anything better than the BKS counts as 0 rather than negative.
  const struct {
    const char* label;
    TrajectoryPoint point;
    double gap;
  } cases[] = {
      {"more vehicles, however short", {1, 11, 50.0}, 10.0},
      {"fewer vehicles, however long", {1, 9, 500.0}, 0.0},
      {"as many, 5% longer", {1, 10, 105.0}, 5.0},
      {"as many, far longer: the cap", {1, 10, 250.0}, 10.0},
      {"as many, shorter", {1, 10, 90.0}, 0.0},
      {"within the status rule's tolerance above", {1, 10, 100.0000005}, 0.0},
      {"as many, a NaN distance", {1, 10, nan}, 10.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_DOUBLE_EQ(primal_gap(c.point, kBks), c.gap);
  }
}

// Hand-computed: T = 10, the cap until t = 2; 11 vehicles (still the cap) until 4; 5% until 7;
// the BKS from then on. PI = (10*2 + 10*2 + 5*3 + 0*3) / 10 = 5.5.
TEST(PrimalIntegral, ThreePointsByHand) {
  const std::vector<TrajectoryPoint> trajectory = {{2, 11, 150}, {4, 10, 105}, {7, 10, 100}};
  EXPECT_DOUBLE_EQ(*primal_integral(trajectory, kBks, 10), 5.5);
  // Step times are fractions of T, so t = 4 becomes 0.4. The point at t = 2 adds no step because
  // its gap is still the cap of 10, the value that already holds from 0.
  const std::vector<std::pair<double, double>> steps = {{0.0, 10.0}, {0.4, 5.0}, {0.7, 0.0}};
  EXPECT_EQ(primal_gap_steps(trajectory, kBks, 10), steps);
}

TEST(PrimalIntegral, TheEndsOfTheScale) {
  const struct {
    const char* label;
    std::vector<TrajectoryPoint> trajectory;
    double pi;
  } cases[] = {
      {"never as few vehicles as the BKS", {{0, 12, 90}, {3, 11, 80}, {9.5, 11, 70}}, 10.0},
      {"nothing printed", {}, 10.0},
      {"at the BKS from t = 0", {{0, 10, 100}}, 0.0},
      {"fewer vehicles from t = 0, then the result", {{0, 9, 400}, {5, 9, 300}}, 0.0},
      {"the BKS only after the limit", {{0, 11, 100}, {10.5, 10, 100}}, 10.0},
      {"at the BKS half-way, exactly", {{5, 10, 100}}, 5.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_DOUBLE_EQ(*primal_integral(c.trajectory, kBks, 10), c.pi);
  }
  // With a limit of zero there is no time to average over, so the answer is empty, even for a
  // trajectory that starts at the BKS.
  EXPECT_EQ(primal_integral({{0, 10, 100}}, kBks, 0), std::nullopt);
}

// Each point holds until the next and the last until T; a point after T is left out on its
// own, and one recorded before the point in front of it counts from there.
TEST(PrimalIntegral, PointsOutOfOrderAtAndAfterTheLimit) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* label;
    std::vector<TrajectoryPoint> trajectory;
    GapSteps steps;
    double pi;
  } cases[] = {
      {"a point before the one in front of it counts from there",
       {{6, 11, 100}, {3, 10, 105}},
       {{0.0, 10.0}, {0.6, 5.0}},
       8.0},
      {"a point after the limit leaves the later ones in",
       {{5, 11, 100}, {12, 10, 100}, {8, 10, 100}},
       {{0.0, 10.0}, {0.8, 0.0}},
       8.0},
      {"a point exactly at the limit holds for no time",
       {{10, 10, 100}},
       {{0.0, 10.0}, {1.0, 0.0}},
       10.0},
      {"a NaN time is left out", {{nan, 10, 100}, {5, 10, 105}}, {{0.0, 10.0}, {0.5, 5.0}}, 7.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(primal_gap_steps(c.trajectory, kBks, 10), c.steps);
    EXPECT_DOUBLE_EQ(*primal_integral(c.trajectory, kBks, 10), c.pi);
  }
}

TEST(PrimalIntegral, OfARunRecordOnlyWhenItSucceededHasABksAndATrajectory) {
  RunRecord run;
  run.time_limit = 10;
  run.bks_vehicles = 10;
  run.bks_distance = 100.0;
  run.trajectory = std::vector<TrajectoryPoint>{{2, 11, 150}, {4, 10, 105}, {7, 10, 100}};
  EXPECT_DOUBLE_EQ(*run_primal_integral(run), 5.5);

  // Each copy differs from the working record in one field, so an empty result can be put down to
  // that field. Dropping only bks_distance shows that the vehicle count alone is no reference.
  RunRecord failed = run;
  failed.error = "solver exited with code 1";
  RunRecord no_bks = run;
  no_bks.bks_distance = std::nullopt;
  RunRecord old = run;
  old.trajectory = std::nullopt;
  for (const RunRecord* without : {&failed, &no_bks, &old}) {
    EXPECT_EQ(run_primal_integral(*without), std::nullopt);
  }
}

// Near 1.0 the tie limit lies between 5e-10 and 2e-9, which absorbs rounding in the sums without
// hiding real differences.
TEST(ComparePrimalIntegrals, LowerIsBetterAndNearlyEqualIsATie) {
  EXPECT_EQ(compare_primal_integrals(1.0, 2.0), Status::kBetter);
  EXPECT_EQ(compare_primal_integrals(2.0, 1.0), Status::kWorse);
  EXPECT_EQ(compare_primal_integrals(1.0 + 5e-10, 1.0), Status::kEqual);
  EXPECT_EQ(compare_primal_integrals(1.0 + 2e-9, 1.0), Status::kWorse);
}

}  // namespace
}  // namespace sorvik
