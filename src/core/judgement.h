#pragma once

// How a result is judged against a reference: the status words, the tolerance, the one order of
// results and the one gap formula. The harness judges every run against its best known
// solution by these rules, and the report judges best and mean results, and one solver's
// results against another's, by the same ones, so that the two programs never disagree.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/bks.h"
#include "core/run_result.h"

namespace sorvik {

enum class Status { kBetter, kEqual, kWorse, kNoBks, kFailed };

// "BETTER", "EQUAL", "WORSE", "NO_BKS" or "FAILED".
std::string_view status_word(Status status);

// One count per status, indexed by Status; every status is present from the start.
using StatusCounts = std::array<std::uint64_t, 5>;

// Absolute distance tolerance of every comparison of two results.
inline constexpr double DIST_EPS = 1e-6;

// What a result scores: its vehicles (whole for one run, a mean over several runs; both exact in
// a double) and its distance.
struct Objective {
  double vehicles = 0.0;
  double distance = 0.0;
};

// The rule: fewer vehicles win, and with as many vehicles a distance shorter by more than
// DIST_EPS; within DIST_EPS, or shorter by less, is EQUAL, and a NaN distance is WORSE.
// BETTER, EQUAL or WORSE.
Status compare_objectives(const Objective& result, const Objective& reference);

// The order of results, for the best and worst of several runs and the better of two records:
// fewer vehicles, then a shorter distance, a NaN distance after every number.
bool ranks_before(const Objective& a, const Objective& b);

// The distance gap in percent: (d - D) / D * 100, computed in that order.
double distance_gap_pct(double distance, double reference_distance);

// A result judged against a reference.
struct Judgement {
  Status status = Status::kFailed;
  std::optional<double> d_veh;       // result vehicles minus reference vehicles
  std::optional<double> d_dist_pct;  // distance_gap_pct
};

// FAILED without a result, NO_BKS without a reference; otherwise the rule and both gaps.
Judgement judge(const std::optional<Objective>& result, const std::optional<Objective>& reference);

// One run judged against the table of best known solutions: a Judgement in whole vehicles,
// with the record it was compared with.
struct RunJudgement {
  Status status = Status::kFailed;
  std::optional<BksRecord> bks;       // present exactly for BETTER, EQUAL and WORSE
  std::optional<std::int32_t> d_veh;  // v - V in 32-bit arithmetic: an overflow wraps
  std::optional<double> d_dist_pct;
};

// FAILED for a run with an error, NO_BKS without a record for its key (or without both
// numbers), else the rule.
RunJudgement classify_run(const RunResult& run, const BksMap& bks);

// Whether a run's wall time overran its time limit by more than a solver needs to stop and
// write its result: 5% of the limit, plus 1 s. Such a run had more time than the others, an
// advantage its status does not show.
bool is_over_time(double runtime_s, std::uint64_t time_limit_s);

}  // namespace sorvik
