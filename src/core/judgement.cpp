#include "core/judgement.h"

#include <cmath>

#include "core/instance_names.h"

namespace sorvik {

std::string_view status_word(Status status) {
  switch (status) {
    case Status::kBetter:
      return "BETTER";
    case Status::kEqual:
      return "EQUAL";
    case Status::kWorse:
      return "WORSE";
    case Status::kNoBks:
      return "NO_BKS";
    case Status::kFailed:
      return "FAILED";
  }
  return "FAILED";
}

Status compare_objectives(const Objective& result, const Objective& reference) {
  if (result.vehicles != reference.vehicles) {
    return result.vehicles < reference.vehicles ? Status::kBetter : Status::kWorse;
  }
  // The sum is rounded before the comparison, so a distance equal to it is EQUAL, not BETTER.
  const double better_below = reference.distance + (-DIST_EPS);
  if (result.distance < better_below) {
    return Status::kBetter;
  }
  // The two tests round differently: a distance a hair under D can miss the rounded sum and
  // still differ from D by a rounded hair over DIST_EPS. Not BETTER and not above D is EQUAL,
  // so that no shorter distance is ever judged WORSE. Every comparison with NaN is false, so a
  // NaN distance falls through to WORSE.
  if (result.distance <= reference.distance ||
      std::fabs(result.distance - reference.distance) <= DIST_EPS) {
    return Status::kEqual;
  }
  return Status::kWorse;
}

bool ranks_before(const Objective& a, const Objective& b) {
  if (a.vehicles != b.vehicles) {
    return a.vehicles < b.vehicles;
  }
  if (std::isnan(b.distance)) {
    return !std::isnan(a.distance);
  }
  return a.distance < b.distance;
}

double distance_gap_pct(double distance, double reference_distance) {
  return (distance - reference_distance) / reference_distance * 100.0;
}

Judgement judge(const std::optional<Objective>& result, const std::optional<Objective>& reference) {
  if (!result) {
    return Judgement{Status::kFailed, std::nullopt, std::nullopt};
  }
  if (!reference) {
    return Judgement{Status::kNoBks, std::nullopt, std::nullopt};
  }
  return Judgement{compare_objectives(*result, *reference), result->vehicles - reference->vehicles,
                   distance_gap_pct(result->distance, reference->distance)};
}

RunJudgement classify_run(const RunResult& run, const BksMap& bks) {
  if (run.error) {
    return RunJudgement{Status::kFailed, std::nullopt, std::nullopt, std::nullopt};
  }
  const auto entry = bks.find(instance_key(run.name));
  if (entry == bks.end() || !run.vehicles || !run.distance) {
    return RunJudgement{Status::kNoBks, std::nullopt, std::nullopt, std::nullopt};
  }
  const BksRecord& record = entry->second;
  const Judgement judgement =
      judge(Objective{static_cast<double>(*run.vehicles), *run.distance},
            Objective{static_cast<double>(record.vehicles), record.distance});
  // Taken in 64 bits and wrapped to 32 (conversion to a narrower signed type is modular since
  // C++20), so extreme counts never overflow.
  const auto d_veh = static_cast<std::int32_t>(std::int64_t{*run.vehicles} - record.vehicles);
  return RunJudgement{judgement.status, record, d_veh, judgement.d_dist_pct};
}

bool is_over_time(double runtime_s, std::uint64_t time_limit_s) {
  return runtime_s > static_cast<double>(time_limit_s) * 1.05 + 1.0;
}

}  // namespace sorvik
