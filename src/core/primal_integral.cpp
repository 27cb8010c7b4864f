#include "core/primal_integral.h"

#include <algorithm>
#include <cmath>

namespace sorvik {

double primal_gap(const TrajectoryPoint& point, const Objective& bks) {
  const Objective objective{static_cast<double>(point.vehicles), point.distance};
  if (objective.vehicles != bks.vehicles) {
    return objective.vehicles > bks.vehicles ? kPrimalGapCap : 0.0;
  }
  if (std::isnan(point.distance)) {
    return kPrimalGapCap;
  }
  // The status rule's tolerance, so that a run the table calls EQUAL has no gap left.
  if (compare_objectives(objective, bks) != Status::kWorse) {
    return 0.0;
  }
  const double gap = distance_gap_pct(point.distance, bks.distance);
  return std::isnan(gap) ? kPrimalGapCap : std::clamp(gap, 0.0, kPrimalGapCap);
}

GapSteps primal_gap_steps(const std::vector<TrajectoryPoint>& trajectory, const Objective& bks,
                          double time_limit) {
  if (!(time_limit > 0)) {
    return {};
  }
  GapSteps steps = {{0.0, kPrimalGapCap}};
  // Where the point before took effect, which a step does not tell once points of one gap are
  // merged into it.
  double last_x = 0.0;
  for (const TrajectoryPoint& point : trajectory) {
    // Negated so that a NaN time, which the reader refuses but a caller could still pass, is
    // left out too. Only this point is: the clamp below already takes points out of order, so
    // one after T says nothing about the next.
    if (!(point.t <= time_limit)) {
      continue;
    }
    // A point recorded before the one in front of it (a journal edited by hand) counts from
    // there, so that no step runs backwards.
    const double x = std::max(point.t / time_limit, last_x);
    last_x = x;
    const double gap = primal_gap(point, bks);
    if (x == steps.back().first) {
      steps.back().second = gap;
    } else if (gap != steps.back().second) {
      steps.emplace_back(x, gap);
    }
    // Two steps of one value are one.
    if (steps.size() >= 2 && steps[steps.size() - 2].second == steps.back().second) {
      steps.pop_back();
    }
  }
  return steps;
}

double integral_of(const GapSteps& steps) {
  double area = 0.0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const double end = i + 1 < steps.size() ? steps[i + 1].first : 1.0;
    area += steps[i].second * (end - steps[i].first);
  }
  return area;
}

std::optional<double> primal_integral(const std::vector<TrajectoryPoint>& trajectory,
                                      const Objective& bks, double time_limit) {
  const GapSteps steps = primal_gap_steps(trajectory, bks, time_limit);
  if (steps.empty()) {
    return std::nullopt;
  }
  return integral_of(steps);
}

std::optional<GapSteps> run_gap_steps(const RunRecord& run) {
  if (run.error || !run.bks_vehicles || !run.bks_distance || !run.trajectory) {
    return std::nullopt;
  }
  GapSteps steps = primal_gap_steps(
      *run.trajectory, Objective{static_cast<double>(*run.bks_vehicles), *run.bks_distance},
      static_cast<double>(run.time_limit));
  if (steps.empty()) {
    return std::nullopt;
  }
  return steps;
}

std::optional<double> run_primal_integral(const RunRecord& run) {
  const std::optional<GapSteps> steps = run_gap_steps(run);
  if (!steps) {
    return std::nullopt;
  }
  return integral_of(*steps);
}

Status compare_primal_integrals(double result, double reference) {
  if (std::fabs(result - reference) <= kPrimalIntegralEps) {
    return Status::kEqual;
  }
  return result < reference ? Status::kBetter : Status::kWorse;
}

}  // namespace sorvik
