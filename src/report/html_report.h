#pragma once

// The results as one self-contained HTML page: inline SVG plots and the summary tables, with
// no script and nothing fetched from elsewhere, so that the file can be mailed or archived.

#include <string>
#include <vector>

#include "report/plot_data.h"
#include "report/sides.h"
#include "report/summary.h"

namespace sorvik {

// The page: a heading naming the series and their benchmarks, the profile, the gap and runtime
// plots, and the summary of each side. `all` pools every selected run, for the counts at the
// top.
std::string render_html(const SummaryPart& all, const std::vector<SummaryPart>& parts,
                        const std::vector<BenchmarkSeries>& series);

}  // namespace sorvik
