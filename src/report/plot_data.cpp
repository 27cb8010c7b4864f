/*
 * Derives what the plots draw from the per-instance statistics of each benchmark series.
 * instance_order merges the instances of all series into one ranked list, and instance_groups and
 * instance_values return entries in the order of that list, so positions match across series. The
 * functions that take a single InstanceStats serve as measures for instance_values and give no
 * value when their data is lacking. profile_steps and convergence_curve instead condense a whole
 * table into one curve.
 */
#include "report/plot_data.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/judgement.h"
#include "platform/text.h"
#include "report/result_text.h"

namespace sorvik {

// Each step pairs a gap with the share of instances whose gap is no larger. The share is taken
// over every instance with a BKS, so those left out below keep the curve under 1.
std::vector<std::pair<double, double>> profile_steps(const InstanceTable& instances,
                                                     double max_gap_pct) {
  std::vector<double> gaps;
  std::size_t with_bks = 0;
  for (const auto& [key, stats] : instances) {
    if (!stats.bks) {
      continue;
    }
    ++with_bks;
    // Already counted in with_bks, so having no solution, too many vehicles or a NaN distance
    // lowers the share. A NaN would also break the ordering that the sort relies on.
    if (!stats.best || stats.best->vehicles > stats.bks->vehicles ||
        std::isnan(stats.best->distance)) {
      continue;
    }
    // A distance at or below the BKS's by the status rule counts from 0, not from 1e-9%; the
    // vehicles were looked at above.
    const Objective distance_only{stats.bks->vehicles, stats.best->distance};
    const bool at_bks = compare_objectives(distance_only, *stats.bks) != Status::kWorse;
    const double gap =
        at_bks ? 0.0 : std::max(0.0, distance_gap_pct(stats.best->distance, stats.bks->distance));
    if (gap <= max_gap_pct) {
      gaps.push_back(gap);
    }
  }
  std::vector<std::pair<double, double>> steps;
  // Without any BKS the share would divide by zero, so a single point at the origin stands for the
  // empty profile.
  if (with_bks == 0) {
    return {{0.0, 0.0}};
  }
  std::sort(gaps.begin(), gaps.end());
  const auto share = [with_bks](std::size_t count) {
    return static_cast<double>(count) / static_cast<double>(with_bks);
  };
  // No gap is negative, so this is the number of zeros at the front of the sorted list.
  const auto at_zero =
      static_cast<std::size_t>(std::upper_bound(gaps.begin(), gaps.end(), 0.0) - gaps.begin());
  steps.emplace_back(0.0, share(at_zero));
  // With 5 instances and gaps 0, 0, 1.5, 1.5 the steps are (0, 0.4) and (1.5, 0.8): the first 1.5
  // is skipped, and the last one carries the count of 4.
  for (std::size_t i = at_zero; i < gaps.size(); ++i) {
    if (i + 1 < gaps.size() && gaps[i + 1] == gaps[i]) {
      continue;  // one step for equal gaps
    }
    steps.emplace_back(gaps[i], share(i + 1));
  }
  return steps;
}

std::vector<PlacedInstance> instance_order(const std::vector<BenchmarkSeries>& series) {
  std::vector<std::pair<InstanceRank, PlacedInstance>> ranked;
  std::set<std::string> seen;
  for (const BenchmarkSeries& one : series) {
    for (const auto& [key, stats] : one.instances) {
      // An instance found in several series is placed once, under the name the first of them gives
      // it.
      if (seen.insert(key).second) {
        ranked.emplace_back(instance_rank(key),
                            PlacedInstance{key, stats.name, instance_class(stats.name)});
      }
    }
  }
  // Compares ranks alone; instances of equal rank may end up in either order.
  std::sort(ranked.begin(), ranked.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<PlacedInstance> placed;
  for (auto& entry : ranked) {
    placed.push_back(std::move(entry.second));
  }
  return placed;
}

std::vector<std::string> instance_groups(const std::vector<PlacedInstance>& placed) {
  std::vector<std::string> groups;
  for (const PlacedInstance& instance : placed) {
    groups.push_back(instance.instance_class ? class_label(*instance.instance_class) : "other");
  }
  return groups;
}

// The gap covers distance only, so the flag beside it marks a best solution that needs more
// vehicles than the BKS, where even a negative gap is no improvement.
std::optional<InstanceValue> distance_gap(const InstanceStats& stats) {
  if (!stats.best || !stats.bks) {
    return std::nullopt;
  }
  const double gap = distance_gap_pct(stats.best->distance, stats.bks->distance);
  return InstanceValue{gap, stats.best->vehicles > stats.bks->vehicles,
                       format_fixed_signed(gap, 2) + "% (" + objective_text(stats.best) +
                           " against " + objective_text(stats.bks) + ")"};
}

std::optional<InstanceValue> mean_runtime(const InstanceStats& stats) {
  const std::optional<double> runtime = stats.mean_runtime();
  if (!runtime) {
    return std::nullopt;
  }
  return InstanceValue{
      *runtime, false,
      format_fixed(*runtime, 1) + " s over " + std::to_string(stats.timed) + " runs"};
}

std::optional<InstanceValue> mean_cpu_time(const InstanceStats& stats) {
  const std::optional<double> cpu = stats.mean_cpu();
  if (!cpu) {
    return std::nullopt;
  }
  return InstanceValue{
      *cpu, true,
      format_fixed(*cpu, 1) + " s of CPU over " + std::to_string(stats.cpu_timed) + " runs"};
}

std::optional<InstanceValue> mean_primal_integral(const InstanceStats& stats) {
  const std::optional<double> pi = stats.mean_pi();
  if (!pi) {
    return std::nullopt;
  }
  return InstanceValue{
      *pi, false,
      "PI " + primal_integral_text(pi) + " over " + std::to_string(stats.pi_runs) + " runs"};
}

// A mean of means, so that an instance with many runs weighs no more than one with few. If a cell
// sums to 6 over 2 runs of one instance and to 1 over 1 run of another, it becomes (3 + 1) / 2 =
// 2.
std::vector<double> convergence_curve(const InstanceTable& instances) {
  std::vector<double> curve;
  std::uint64_t with_pi = 0;
  for (const auto& [key, stats] : instances) {
    if (stats.pi_runs == 0) {
      continue;
    }
    ++with_pi;
    // Grows the curve at the first instance with runs and changes nothing afterwards. With no such
    // instance the curve stays empty, and the division by with_pi below is not reached.
    curve.resize(kConvergenceCells, 0.0);
    for (std::size_t cell = 0; cell < kConvergenceCells; ++cell) {
      curve[cell] += stats.gap_cells[cell] / static_cast<double>(stats.pi_runs);
    }
  }
  for (double& cell : curve) {
    cell /= static_cast<double>(with_pi);
  }
  return curve;
}

std::uint64_t check_failures(const InstanceTable& instances) {
  std::uint64_t count = 0;
  for (const auto& [key, stats] : instances) {
    count += stats.check_failures;
  }
  return count;
}

// Indexed by series, then by position in `placed`. An instance that a series lacks still takes up
// an empty slot, which keeps the positions aligned.
std::vector<std::vector<std::optional<InstanceValue>>> instance_values(
    const std::vector<BenchmarkSeries>& series, const std::vector<PlacedInstance>& placed,
    InstanceMeasure measure) {
  std::vector<std::vector<std::optional<InstanceValue>>> values(series.size());
  for (std::size_t s = 0; s < series.size(); ++s) {
    for (const PlacedInstance& instance : placed) {
      const auto found = series[s].instances.find(instance.key);
      std::optional<InstanceValue> value;
      if (found != series[s].instances.end()) {
        value = measure(found->second);
      }
      // Infinite and NaN results are treated as missing, so the values handed on are finite.
      if (value && !std::isfinite(value->value)) {
        value.reset();
      }
      values[s].push_back(value);
    }
  }
  return values;
}

}  // namespace sorvik
