#pragma once

// Which of the pairs a run printed its trajectory keeps: bounded, whatever a solver prints, and
// always ending at the run's result.

#include <optional>
#include <vector>

#include "core/run_result.h"

namespace sorvik {

// Takes the points of one run in the order they were read. Keeps those that improve on the best
// so far (by the one order of results: fewer vehicles, then a shorter distance), up to
// kTrajectoryImprovements of them, and the latest point, whatever it is; a pair taken again
// keeps the moment it was first taken.
class TrajectoryRecorder {
 public:
  void take(const TrajectoryPoint& point);

  // The points kept, in order, then `result` (the pair the run ended with, at the moment of its
  // last line) when it differs from the last of them.
  std::vector<TrajectoryPoint> points(const std::optional<TrajectoryPoint>& result) const;

 private:
  std::vector<TrajectoryPoint> improving_;
  std::optional<TrajectoryPoint> latest_;
};

}  // namespace sorvik
