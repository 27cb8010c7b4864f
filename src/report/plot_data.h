#pragma once

// What the plots of the HTML page show, worked out from the pooled runs: the steps of the
// performance profile, the instances in the order of the literature's tables, and the value
// each benchmark has at each instance.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/instance_names.h"
#include "core/journal.h"
#include "report/pooled_runs.h"

namespace sorvik {

// The runs drawn as one series of every plot: those of one benchmark, or of every benchmark
// that carries one label.
struct BenchmarkSeries {
  std::string name;                      // the label, or the benchmark's id
  std::vector<BenchmarkRecord> records;  // the benchmark records read for it
  InstanceTable instances;
};

// A performance profile as a step function: (x in percent, share of instances) at 0 and at
// every gap where the share rises, up to `max_gap_pct`. Of the instances with a BKS, one whose
// best result has no more vehicles than the BKS counts from that result's distance gap on, the
// distance alone deciding: a best with fewer vehicles than the BKS but a longer distance counts
// from its gap, though the status rule calls it BETTER. A distance at or below the BKS's
// (within the status rule's tolerance) counts from 0.
std::vector<std::pair<double, double>> profile_steps(const InstanceTable& instances,
                                                     double max_gap_pct);

// An instance on the axis of a plot over instances.
struct PlacedInstance {
  std::string key;
  std::string name;
  std::optional<InstanceClass> instance_class;
};

// The instances of all series, each once, in the order of instance_rank: by size, class and
// number, as the literature's tables order them; names outside the scheme last.
std::vector<PlacedInstance> instance_order(const std::vector<BenchmarkSeries>& series);

// The class and size label of each instance ("LC1 100"), "other" outside the scheme.
std::vector<std::string> instance_groups(const std::vector<PlacedInstance>& placed);

// What one benchmark shows at one instance of a plot over instances.
struct InstanceValue {
  double value;
  bool hollow;      // drawn as a ring: the value hides something worse
  std::string tip;  // shown when a reader points at it
};
using InstanceMeasure = std::optional<InstanceValue> (*)(const InstanceStats& stats);

// The best result's distance gap to the BKS in percent, hollow with more vehicles than the
// BKS; none without a result or a BKS.
std::optional<InstanceValue> distance_gap(const InstanceStats& stats);
// The mean runtime in seconds; none without a run whose time is known.
std::optional<InstanceValue> mean_runtime(const InstanceStats& stats);
// The mean CPU time (user and system) in seconds, drawn hollow so that it stands apart from
// the runtime in the same plot; none without a run whose CPU time is known.
std::optional<InstanceValue> mean_cpu_time(const InstanceStats& stats);

// The mean primal integral; none without a run that has one.
std::optional<InstanceValue> mean_primal_integral(const InstanceStats& stats);

// The convergence of one benchmark: in each of the kConvergenceCells cells of t / T, the mean
// over its instances with a primal integral of their runs' mean gap g there, in percent. Empty
// when no instance has one.
std::vector<double> convergence_curve(const InstanceTable& instances);

// The runs of the instances whose solution failed its check.
std::uint64_t check_failures(const InstanceTable& instances);

// Per series, `measure` at each placed instance: none where the series lacks the instance or
// the value is not finite.
std::vector<std::vector<std::optional<InstanceValue>>> instance_values(
    const std::vector<BenchmarkSeries>& series, const std::vector<PlacedInstance>& placed,
    InstanceMeasure measure);

}  // namespace sorvik
