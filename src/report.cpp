/*
 * Judges benchmark runs against reference solutions and writes the results table and the closing
 * summary. print_table comes first: it sorts pointers to the runs, classifies each one, and
 * collects the judgements in a tally while it builds the rows. print_summary then needs that tally
 * together with the same results, since it takes its counts and gaps from the one and its times,
 * iterations and failures from the other. Failed runs are counted but stay out of the time and
 * iteration means. Lines whose data is missing are left out.
 */
#include "report.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "instance_names.h"
#include "platform/text.h"
#include "text_table.h"

namespace sorvik {

namespace {

// The column order must match the cells that table_row returns.
const std::vector<std::string> kHeader = {"Instance", "Group", "Time(s)", "Veh",   "Dist",
                                          "BKS(V/D)", "dVeh",  "dDist%",  "Status"};
constexpr std::string_view kDash = "-";

// Relies on the enumerators counting up from 0. A further status would also need another slot in
// StatusCounts.
std::size_t index_of(Status status) {
  return static_cast<std::size_t>(status);
}

// The gaps of a compared run. v - V is taken in 64 bits and wrapped to 32 (conversion to a
// narrower signed type is modular since C++20), so extreme counts never overflow.
RunJudgement compared(Status status, std::int32_t v, double d, const BksRecord& entry) {
  RunJudgement judgement;
  judgement.status = status;
  judgement.bks = entry;
  // Negative means fewer vehicles than the reference: 9 against 10 gives -1.
  judgement.d_veh = static_cast<std::int32_t>(std::int64_t{v} - std::int64_t{entry.vehicles});
  // Relative to the reference, so 1010 against 1000 gives 1.0, and a positive gap is a longer
  // distance.
  judgement.d_dist_pct = (d - entry.distance) / entry.distance * 100.0;
  return judgement;
}

std::string optional_text(const std::optional<std::string>& text) {
  return text ? *text : std::string(kDash);
}

// Each cell falls back to a dash on its own, so a run without a reference still shows its own
// vehicles and distance.
std::vector<std::string> table_row(const RunResult& run, const RunJudgement& judgement) {
  std::optional<std::string> bks;
  std::optional<std::string> d_veh;
  std::optional<std::string> d_dist;
  if (judgement.bks) {
    bks = std::to_string(judgement.bks->vehicles) + "/" + format_fixed(judgement.bks->distance, 2);
  }
  if (judgement.d_veh) {
    d_veh = format_signed(*judgement.d_veh);
  }
  if (judgement.d_dist_pct) {
    d_dist = format_fixed_signed(*judgement.d_dist_pct, 2) + "%";
  }
  return {
      run.name,
      group_of(run.name),
      format_fixed(run.runtime_s, 1),
      run.vehicles ? std::to_string(*run.vehicles) : std::string(kDash),
      run.distance ? format_fixed(*run.distance, 2) : std::string(kDash),
      optional_text(bks),
      optional_text(d_veh),
      optional_text(d_dist),
      std::string(status_word(judgement.status)),
  };
}

// The results in key order; equal keys keep their arrival order. The caller's list stays in
// arrival order, which the failure list relies on.
std::vector<const RunResult*> sorted_by_key(const std::vector<RunResult>& results) {
  // The key is computed once per run and not in every comparison. The pointers refer into
  // `results`, which must stay alive and unchanged while they are used.
  std::vector<std::pair<std::string, const RunResult*>> keyed;
  keyed.reserve(results.size());
  for (const RunResult& run : results) {
    keyed.emplace_back(instance_key(run.name), &run);
  }
  // std::string compares its bytes as unsigned char, the byte order the keys need.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<const RunResult*> sorted;
  sorted.reserve(keyed.size());
  for (const auto& entry : keyed) {
    sorted.push_back(entry.second);
  }
  return sorted;
}

// The list must not be empty, as 0.0 / 0 would give NaN; the callers check this or substitute 0.0.
double mean(const std::vector<double>& values) {
  double sum = 0.0;
  for (double value : values) {
    sum += value;
  }
  return sum / static_cast<double>(values.size());
}

// Reads the first element unchecked, so the list must not be empty.
double maximum(const std::vector<double>& values) {
  double largest = values.front();
  for (std::size_t i = 1; i < values.size(); ++i) {
    largest = largest > values[i] ? largest : values[i];
  }
  return largest;
}

// Values of the successful runs. The lists can differ in length, so the same index need not mean
// the same run in two of them.
struct SuccessLists {
  std::vector<double> times;
  std::vector<double> inner;
  std::vector<double> ges_runs;
  std::vector<double> main_iters;
};

void append_present(std::vector<double>& list, const std::optional<std::uint64_t>& value) {
  if (value) {
    list.push_back(static_cast<double>(*value));
  }
}

SuccessLists success_lists(const std::vector<RunResult>& results) {
  SuccessLists lists;
  for (const RunResult& run : results) {
    // The time of a failed run would distort the averages, so none of its numbers are taken.
    if (run.error) {
      continue;
    }
    lists.times.push_back(run.runtime_s);
    append_present(lists.inner, run.ges_inner_iters);
    append_present(lists.ges_runs, run.ges_runs);
    append_present(lists.main_iters, run.main_iters);
  }
  return lists;
}

// The total comes from the results and the other numbers from the tally, so they add up only when
// both describe the same runs.
std::string summary_line(const std::vector<RunResult>& results, const StatusCounts& counts) {
  return "Summary: total=" + std::to_string(results.size()) +
         ", better=" + std::to_string(counts[index_of(Status::kBetter)]) +
         ", equal=" + std::to_string(counts[index_of(Status::kEqual)]) +
         ", worse=" + std::to_string(counts[index_of(Status::kWorse)]) +
         ", no_bks=" + std::to_string(counts[index_of(Status::kNoBks)]) +
         ", failed=" + std::to_string(counts[index_of(Status::kFailed)]) + "\n";
}

std::string runtime_line(const std::vector<double>& times) {
  return "Runtime: avg=" + format_fixed(mean(times), 1) +
         "s, median=" + format_fixed(median(times), 1) +
         "s, max=" + format_fixed(maximum(times), 1) + "s\n";
}

// Quotients of means over different sets of runs: a run without an inner count still counts
// in the mean time.
std::string ges_line(const SuccessLists& lists) {
  // The caller has made sure that this list has entries; the other three may be empty and then
  // count as 0.
  const double avg_inner = mean(lists.inner);
  const double avg_runs = lists.ges_runs.empty() ? 0.0 : mean(lists.ges_runs);
  const double avg_time = lists.times.empty() ? 0.0 : mean(lists.times);
  const double avg_main = lists.main_iters.empty() ? 0.0 : mean(lists.main_iters);
  // A zero divisor shows as 0.0 and not as infinity. With one inner count of 300 and times of 1
  // and 2 seconds, the rate is 300 / 1.5 = 200.
  const double per_second = avg_time > 0.0 ? avg_inner / avg_time : 0.0;
  const double per_main_iter = avg_main > 0.0 ? avg_inner / avg_main : 0.0;
  return "GES iters: avg_inner=" + format_fixed(avg_inner, 0) +
         ", avg_runs=" + format_fixed(avg_runs, 1) +
         ", avg_inner/s=" + format_fixed(per_second, 1) +
         ", avg_inner/main_iter=" + format_fixed(per_main_iter, 1) + "\n";
}

// Each compared run weighs the same: gaps of +2% and 0% average to +1.00% however long the
// distances are.
std::string aggregate_block(const ReportTally& tally) {
  return "\nOverall BKS aggregate: compared=" + std::to_string(tally.vehicle_gaps.size()) +
         ", avg_dVeh=" + format_fixed_signed(mean(tally.vehicle_gaps), 2) +
         ", avg_dDist=" + format_fixed_signed(mean(tally.distance_gaps), 2) + "%\n";
}

std::string failure_block(const std::vector<RunResult>& results) {
  std::string block;
  for (const RunResult& run : results) {
    if (run.error) {
      block += "  - " + run.name + ": " + *run.error + "\n";
    }
  }
  // The heading appears only when at least one run failed.
  return block.empty() ? block : "\nFailures:\n" + block;
}

}  // namespace

std::string_view status_word(Status status) {
  switch (status) {
    case Status::kBetter:
      return "BETTER";
    case Status::kEqual:
      return "EQUAL";
    case Status::kWorse:
      return "WORSE";
    case Status::kNoBks:
      return "NO_BKS";
    case Status::kFailed:
      return "FAILED";
  }
  // Reached only by a value outside the enumerators. Without a default label, compilers that check
  // switches can point out a status that was forgotten.
  return "FAILED";
}

Status compare_outcome(double vehicles, double distance, double reference_vehicles,
                       double reference_distance) {
  // Vehicles decide first: a run with fewer of them is BETTER even if its distance is longer.
  if (vehicles != reference_vehicles) {
    return vehicles < reference_vehicles ? Status::kBetter : Status::kWorse;
  }
  // The sum is rounded before the comparison, so a distance equal to it is EQUAL, not BETTER.
  const double better_below = reference_distance + (-DIST_EPS);
  // With equal vehicles and a reference distance of 100, 99.999 is BETTER, 100.0000005 is EQUAL
  // and 100.00001 is WORSE.
  if (distance < better_below) {
    return Status::kBetter;
  }
  // Every comparison with NaN is false, so a NaN distance falls through to WORSE.
  if (std::fabs(distance - reference_distance) <= DIST_EPS) {
    return Status::kEqual;
  }
  return Status::kWorse;
}

RunJudgement classify_run(const RunResult& run, const BksMap& bks) {
  // Checked first, so a run with an error is FAILED even if it also carries vehicles and a
  // distance.
  if (run.error) {
    return RunJudgement{Status::kFailed, std::nullopt, std::nullopt, std::nullopt};
  }
  const auto entry = bks.find(instance_key(run.name));
  // NO_BKS also covers a run that succeeded but lacks its vehicles or its distance, as there is
  // nothing to compare.
  if (entry == bks.end() || !run.vehicles || !run.distance) {
    return RunJudgement{Status::kNoBks, std::nullopt, std::nullopt, std::nullopt};
  }
  const Status status =
      compare_outcome(*run.vehicles, *run.distance, entry->second.vehicles, entry->second.distance);
  return compared(status, *run.vehicles, *run.distance, entry->second);
}

void ReportTally::add(const RunJudgement& judgement) {
  ++counts[index_of(judgement.status)];
  // Both gaps are added together or not at all, which keeps the two lists the same length and
  // index i on the same run in both.
  if (judgement.d_veh && judgement.d_dist_pct) {
    vehicle_gaps.push_back(static_cast<double>(*judgement.d_veh));
    distance_gaps.push_back(*judgement.d_dist_pct);
  }
}

ReportTally print_table(const std::vector<RunResult>& results, const BksMap& bks,
                        std::ostream& out) {
  ReportTally tally;
  std::vector<std::vector<std::string>> rows;
  // Judging follows the sorted order, so the gaps in the tally are in table order too.
  for (const RunResult* run : sorted_by_key(results)) {
    const RunJudgement judgement = classify_run(*run, bks);
    tally.add(judgement);
    rows.push_back(table_row(*run, judgement));
  }
  out << "\n" << render_table(kHeader, rows);
  return tally;
}

void print_summary(const std::vector<RunResult>& results, const ReportTally& tally,
                   std::ostream& out) {
  const SuccessLists lists = success_lists(results);
  std::string text = "\n";
  text += summary_line(results, tally.counts);
  // Absent when no run succeeded, which also keeps mean and maximum from getting an empty list.
  if (!lists.times.empty()) {
    text += runtime_line(lists.times);
  }
  if (!lists.inner.empty()) {
    text += ges_line(lists);
  }
  if (!tally.vehicle_gaps.empty() && !tally.distance_gaps.empty()) {
    text += aggregate_block(tally);
  }
  text += failure_block(results);
  out << text;
}

double median(const std::vector<double>& values) {
  if (values.empty()) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (values.size() == 1) {
    return values.front();
  }
  std::vector<double> sorted = values;
  // NaN has no place in an ascending order and would break the sort's ordering contract;
  // it goes last, as in IEEE's total order.
  const auto numbers_end =
      std::partition(sorted.begin(), sorted.end(), [](double value) { return !std::isnan(value); });
  // Sorts only the numbers and leaves the NaN values behind them: {3, NaN, 1} becomes {1, 3, NaN},
  // with median 3.
  std::sort(sorted.begin(), numbers_end);
  const std::size_t n = sorted.size();
  if (n % 2 == 1) {
    return sorted[n / 2];
  }
  // For an even count the median is the mean of the two middle values, and it is NaN if the upper
  // one is: {1, NaN} gives NaN.
  const double low = sorted[n / 2 - 1];
  const double high = sorted[n / 2];
  constexpr double kHalfMax = std::numeric_limits<double>::max() / 2;
  // Adding two values this large could overflow to infinity, so they are halved first. Other
  // values are added first, because halving a subnormal number can lose its last bit.
  if (std::fabs(low) > kHalfMax || std::fabs(high) > kHalfMax) {
    return low * 0.5 + high * 0.5;
  }
  return (low + high) * 0.5;
}

}  // namespace sorvik
