#pragma once

// The results as one self-contained HTML page: inline SVG plots and the summary tables, with
// no script and nothing fetched from elsewhere, so that the file can be mailed or archived.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/journal.h"
#include "report/pooled_runs.h"
#include "report/summary.h"

namespace sorvik {

// One benchmark's own runs, drawn as one series of every plot.
struct BenchmarkSeries {
  std::string id;
  std::optional<BenchmarkRecord> record;  // its benchmark record, when one was read
  InstanceTable instances;
};

// A performance profile as a step function: (x in percent, share of instances) at 0 and at
// every gap where the share rises, up to `max_gap_pct`. Of the instances with a BKS, an
// instance counts from the gap of its best result on, if that has no more vehicles than the
// BKS; a best result at or better than the BKS (by the status rule) counts from 0.
std::vector<std::pair<double, double>> profile_steps(const InstanceTable& instances,
                                                     double max_gap_pct);

// The page: a heading naming the benchmarks, the profile, the gap and runtime plots, and the
// summary of all selected runs.
std::string render_html(const Summary& summary, const std::vector<BenchmarkSeries>& series);

// Text with &, <, >, " and ' replaced by their entities.
std::string html_escape(std::string_view text);

}  // namespace sorvik
