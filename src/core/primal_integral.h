#pragma once

// How close to the best known solution a run was over its whole time limit, not only at its
// end: the gap of the pair the solver had printed at each moment, and its primal integral. Two
// solvers that end at the same distance differ here when one got there sooner.

#include <optional>
#include <utility>
#include <vector>

#include "core/journal.h"
#include "core/judgement.h"
#include "core/run_result.h"

namespace sorvik {

// The gap, in percent, of a run with nothing printed yet or with more vehicles than the BKS;
// every gap is kept within 0 and this.
inline constexpr double kPrimalGapCap = 10.0;

// Two primal integrals closer than this are a tie.
inline constexpr double kPrimalIntegralEps = 1e-9;

// g of a pair against the BKS: the cap with more vehicles than it, 0 with fewer; with as
// many, the distance gap in percent within 0 and the cap, 0 at or below the BKS distance by the
// status rule, the cap for a NaN distance.
double primal_gap(const TrajectoryPoint& point, const Objective& bks);

// g over the time limit as a step function of x = t / T in [0, 1]: the points (x, g) at which
// g takes a new value, the first at x = 0 (the cap, unless a point came at t = 0). Each value
// holds until the next, the last until x = 1; points are taken in the order recorded, those
// after T are left out, and one recorded earlier than the point before it counts from that
// point. Empty for a limit that is not positive.
using GapSteps = std::vector<std::pair<double, double>>;
GapSteps primal_gap_steps(const std::vector<TrajectoryPoint>& trajectory, const Objective& bks,
                          double time_limit);

// The integral of the steps over [0, 1]: PI = (1/T) times the integral of g from 0 to T.
double integral_of(const GapSteps& steps);

// PI: the cap for a run that never printed a pair as good in vehicles as the BKS, 0 for one at
// the BKS from the start. None for a limit that is not positive.
std::optional<double> primal_integral(const std::vector<TrajectoryPoint>& trajectory,
                                      const Objective& bks, double time_limit);

// The steps of a run record against the BKS it was judged by, and its primal integral; none
// for a failed run, one without a BKS, and a record without a trajectory (written before
// trajectories were).
std::optional<GapSteps> run_gap_steps(const RunRecord& run);
std::optional<double> run_primal_integral(const RunRecord& run);

// Lower is better: BETTER, EQUAL (within kPrimalIntegralEps) or WORSE.
Status compare_primal_integrals(double result, double reference);

}  // namespace sorvik
