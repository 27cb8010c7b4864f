#pragma once

// Judging the runs against the best known solutions, the results table and the summary.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "bks.h"
#include "run_result.h"

namespace sorvik {

enum class Status { kBetter, kEqual, kWorse, kNoBks, kFailed };

// "BETTER", "EQUAL", "WORSE", "NO_BKS" or "FAILED".
std::string_view status_word(Status status);

// Absolute distance tolerance of the comparison with a best known solution.
inline constexpr double DIST_EPS = 1e-6;

struct RunJudgement {
  Status status = Status::kFailed;
  std::optional<BksRecord> bks;  // present exactly for BETTER, EQUAL and WORSE
  std::optional<std::int32_t> d_veh;
  std::optional<double> d_dist_pct;
};

// BETTER, EQUAL or WORSE for an outcome against a reference one: fewer vehicles win, and with
// as many vehicles a distance shorter by more than DIST_EPS; within DIST_EPS is EQUAL and a NaN
// distance is WORSE. Runs are judged against the best known solutions this way, and reports
// judge one solver's results against another's by the same rule. Vehicle counts are whole
// numbers or means of them, both exact in a double.
Status compare_outcome(double vehicles, double distance, double reference_vehicles,
                       double reference_distance);

RunJudgement classify_run(const RunResult& run, const BksMap& bks);

// One count per status, indexed by Status; every status is present from the start.
using StatusCounts = std::array<std::uint64_t, 5>;

struct ReportTally {
  StatusCounts counts{};
  std::vector<double> vehicle_gaps;   // d_veh of every compared run, in judging order
  std::vector<double> distance_gaps;  // d_dist_pct of the same runs

  void add(const RunJudgement& judgement);
};

// Prints the table of a sorted copy of `results` and gives the tally of its judgements.
ReportTally print_table(const std::vector<RunResult>& results, const BksMap& bks,
                        std::ostream& out);

// Counts, statistics, the aggregate gap and the failures, from the results in arrival order.
void print_summary(const std::vector<RunResult>& results, const ReportTally& tally,
                   std::ostream& out);

// Median of a non-empty list (NaN for an empty one); the list is not reordered. NaN values
// sort after every number.
double median(const std::vector<double>& values);

}  // namespace sorvik
