/*
 * Thins the stream of pairs a run prints to a bounded list. Strict improvements accumulate up to a
 * cap, while one slot holds the latest other pair. Reading the points joins both with the result
 * and drops a pair equal to its predecessor.
 */
#include "benchmark/trajectory_recorder.h"

#include <cmath>

#include "core/judgement.h"

namespace sorvik {

namespace {

bool same_pair(const TrajectoryPoint& a, const TrajectoryPoint& b) {
  // NaN never equals itself, so without the second test each reprint of a NaN distance would count
  // as new.
  return a.vehicles == b.vehicles &&
         (a.distance == b.distance || (std::isnan(a.distance) && std::isnan(b.distance)));
}

Objective objective_of(const TrajectoryPoint& point) {
  return Objective{static_cast<double>(point.vehicles), point.distance};
}

}  // namespace

void TrajectoryRecorder::take(const TrajectoryPoint& point) {
  if (improving_.size() < kTrajectoryImprovements &&
      (improving_.empty() || ranks_before(objective_of(point), objective_of(improving_.back())))) {
    improving_.push_back(point);
    // Older than this improvement, it would otherwise be listed after it.
    latest_.reset();
    return;
  }
  // A pair printed again has held since it was first printed.
  const TrajectoryPoint& last = latest_ ? *latest_ : improving_.back();
  if (!same_pair(last, point)) {
    latest_ = point;
  }
}

std::vector<TrajectoryPoint> TrajectoryRecorder::points(
    const std::optional<TrajectoryPoint>& result) const {
  std::vector<TrajectoryPoint> points = improving_;
  for (const std::optional<TrajectoryPoint>& last : {latest_, result}) {
    if (last && (points.empty() || !same_pair(points.back(), *last))) {
      points.push_back(*last);
    }
  }
  return points;
}

}  // namespace sorvik
