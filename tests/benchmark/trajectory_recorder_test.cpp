/*
 * Runs a table of point sequences through a recorder and compares what it returns with the
 * expected trajectory. Every row gets a fresh recorder, takes its points in order, then asks once
 * for the points, passing the optional final result. A mismatch prints both lists as text.
 */
#include "benchmark/trajectory_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace sorvik {
namespace {

std::string show(const std::vector<TrajectoryPoint>& points) {
  std::string text;
  for (const TrajectoryPoint& point : points) {
    text += "(" + std::to_string(point.t) + " " + std::to_string(point.vehicles) + " " +
            std::to_string(point.distance) + ")";
  }
  return text;
}

TEST(TrajectoryRecorder, KeepsImprovementsTheLatestPointAndEndsAtTheResult) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* label;
    std::vector<TrajectoryPoint> taken;
    std::optional<TrajectoryPoint> result;
    // In the NaN row the result at t 3 adds nothing: its vehicles and distance match the point
    // kept at t 2, so the earlier time stands.
    std::vector<TrajectoryPoint> kept;
  } cases[] = {
      {"nothing taken, nothing ended", {}, std::nullopt, {}},
      {"nothing taken, a result", {}, TrajectoryPoint{4, 3, 5}, {{4, 3, 5}}},
      {"fewer vehicles improve however long",
       {{1, 12, 900}, {2, 11, 950}},
       TrajectoryPoint{2, 11, 950},
       {{1, 12, 900}, {2, 11, 950}}},
      {"a worse point between improvements is dropped, the latest kept",
       {{1, 11, 950}, {2, 11, 990}, {3, 11, 900}, {4, 11, 920}},
       TrajectoryPoint{4, 11, 920},
       {{1, 11, 950}, {3, 11, 900}, {4, 11, 920}}},
      {"a NaN distance improves on nothing, and is the same pair as another NaN",
       {{1, 10, 800}, {2, 10, nan}, {3, 10, nan}},
       TrajectoryPoint{3, 10, nan},
       {{1, 10, 800}, {2, 10, nan}}},
      {"a result the points never had closes them",
       {{1, 4, 5}},
       TrajectoryPoint{2, 3, 5},
       {{1, 4, 5}, {2, 3, 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TrajectoryRecorder recorder;
    for (const TrajectoryPoint& point : c.taken) {
      recorder.take(point);
    }
    const std::vector<TrajectoryPoint> kept = recorder.points(c.result);
    // NaN never equals itself, so a plain comparison of distances would fail the NaN row even when
    // the recorder is right.
    const auto same = [](const TrajectoryPoint& a, const TrajectoryPoint& b) {
      return a.t == b.t && a.vehicles == b.vehicles &&
             (a.distance == b.distance || (std::isnan(a.distance) && std::isnan(b.distance)));
    };
    // With both end iterators given, lists of different lengths compare unequal instead of being
    // read past the shorter one's end.
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), c.kept.begin(), c.kept.end(), same))
        << show(kept) << "\n vs " << show(c.kept);
  }
}

}  // namespace
}  // namespace sorvik
