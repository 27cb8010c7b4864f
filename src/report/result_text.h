#pragma once

// How results read in the reports' text: results, their gaps, and the terminal colours of the
// status words.

#include <optional>
#include <set>
#include <string>

#include "core/judgement.h"
#include "core/text_table.h"
#include "report/pooled_runs.h"

namespace sorvik {

// "10/828.94" for a result in whole vehicles, or "-" without one.
std::string objective_text(const std::optional<Objective>& objective);
// "10.33/828.94", or "-".
std::string mean_text(const std::optional<Objective>& mean);
// "+1", "+0.33" or "-": whole differences without decimals.
std::string vehicle_gap_text(const std::optional<double>& d_veh);
// "+0.12%" or "-".
std::string distance_gap_text(const std::optional<double>& d_dist_pct);
// A distance or a sum of distances, with two decimals.
std::string distance_text(double distance);
// A primal integral, with two decimals, or "-".
std::string primal_integral_text(const std::optional<double>& pi);

// Paints BETTER green and WORSE red in the given columns, for a terminal.
CellDecorator status_colours(std::set<std::size_t> columns);

}  // namespace sorvik
