#pragma once

// The results as one self-contained HTML page: inline SVG plots and the summary tables, with
// no script and nothing fetched from elsewhere, so that the file can be mailed or archived.

#include <string>
#include <vector>

#include "report/plot_data.h"
#include "report/summary.h"

namespace sorvik {

// The page: a heading naming the benchmarks, the profile, the gap and runtime plots, and the
// summary of all selected runs.
std::string render_html(const Summary& summary, const std::vector<BenchmarkSeries>& series);

}  // namespace sorvik
