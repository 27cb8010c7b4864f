#pragma once

// What a benchmark prints once its runs have ended: the results table, with every run judged
// against its best known solution, and the summary with the failures.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/bks.h"
#include "core/judgement.h"
#include "core/run_result.h"

namespace sorvik {

struct ReportTally {
  StatusCounts counts{};
  std::vector<double> vehicle_gaps;   // d_veh of every compared run, in judging order
  std::vector<double> distance_gaps;  // d_dist_pct of the same runs

  void add(const RunJudgement& judgement);
};

// Prints the table of `results` sorted by key, with `judgements`, the judgement of each result
// made as it arrived, and gives their tally. The caller's list keeps its arrival order.
ReportTally print_table(const std::vector<RunResult>& results,
                        const std::vector<RunJudgement>& judgements, std::ostream& out);

// Counts, statistics, the aggregate gap and the failures, from the results in arrival order.
void print_summary(const std::vector<RunResult>& results, const ReportTally& tally,
                   std::ostream& out);

// Median of a non-empty list (NaN for an empty one); the list is not reordered. NaN values
// sort after every number.
double median(const std::vector<double>& values);

}  // namespace sorvik
