#pragma once

// How results read in the reports' text: outcomes, judgements against a reference, and the
// terminal colours of the status words.

#include <optional>
#include <set>
#include <string>

#include "report.h"
#include "results/pooled_runs.h"
#include "text_table.h"

namespace sorvik {

// A result against a reference one: BETTER, EQUAL or WORSE by the harness's rules, and the
// gaps; FAILED without a result, NO_BKS without a reference.
struct Judgement {
  Status status = Status::kFailed;
  std::optional<double> d_veh;
  std::optional<double> d_dist_pct;
};

Judgement judge(const std::optional<MeanOutcome>& result,
                const std::optional<MeanOutcome>& reference);

// A whole-number outcome as a mean of one, to judge it by the same rule.
std::optional<MeanOutcome> as_mean(const std::optional<Outcome>& outcome);

// "10/828.94", or "-" without an outcome.
std::string outcome_text(const std::optional<Outcome>& outcome);
// "10.33/828.94", or "-".
std::string mean_text(const std::optional<MeanOutcome>& mean);
// "+1", "+0.33" or "-": whole differences without decimals.
std::string vehicle_gap_text(const std::optional<double>& d_veh);
// "+0.12%" or "-".
std::string distance_gap_text(const std::optional<double>& d_dist_pct);
// A distance or a sum of distances, with two decimals.
std::string distance_text(double distance);

// Paints BETTER green and WORSE red in the given columns, for a terminal.
CellDecorator status_colours(std::set<std::size_t> columns);

}  // namespace sorvik
