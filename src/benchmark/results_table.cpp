/*
 * Renders finished runs as a table and a closing summary. print_table comes first: while it builds
 * the rows it fills the tally that print_summary then needs for its counts and gap averages. The
 * runs and their judgements are parallel vectors, matched by position. The table follows the
 * instance keys, while the failure list keeps the order of the results. Lines whose main average
 * would have no values are left out, and the averaging helpers rely on that.
 */
#include "benchmark/results_table.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/instance_names.h"
#include "core/text_table.h"
#include "platform/text.h"

namespace sorvik {

namespace {

// The columns stand in the order of the cells table_row returns, so the two have to change
// together.
const std::vector<std::string> kHeader = {"Instance", "Group", "Time(s)", "Veh",   "Dist",
                                          "BKS(V/D)", "dVeh",  "dDist%",  "Status"};
constexpr std::string_view kDash = "-";

// The enumerators' values serve as positions in StatusCounts, so each has to lie within its size.
std::size_t index_of(Status status) {
  return static_cast<std::size_t>(status);
}

std::string optional_text(const std::optional<std::string>& text) {
  return text ? *text : std::string(kDash);
}

// The BKS and the two gaps turn into a dash independently of each other. A BKS of 10 vehicles and
// distance 828.94 is shown as "10/828.94".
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

// The positions of the results in key order; equal keys keep their arrival order.
std::vector<std::size_t> key_order(const std::vector<RunResult>& results) {
  // Each key is computed once here rather than in every comparison, and carries the position of
  // its result through the sort.
  std::vector<std::pair<std::string, std::size_t>> keyed;
  keyed.reserve(results.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    keyed.emplace_back(instance_key(results[i].name), i);
  }
  // std::string compares its bytes as unsigned char, the byte order the keys need.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::size_t> order;
  order.reserve(keyed.size());
  for (const auto& entry : keyed) {
    order.push_back(entry.second);
  }
  return order;
}

// Needs at least one value; an empty list would divide zero by zero and give NaN.
double mean(const std::vector<double>& values) {
  double sum = 0.0;
  for (double value : values) {
    sum += value;
  }
  return sum / static_cast<double>(values.size());
}

// Needs at least one value, since front() on an empty vector is undefined.
double maximum(const std::vector<double>& values) {
  double largest = values.front();
  for (std::size_t i = 1; i < values.size(); ++i) {
    largest = largest > values[i] ? largest : values[i];
  }
  return largest;
}

// The lists may differ in length: every run without an error adds a time, but the other lists take
// only the counts that the run has. Positions therefore need not match between them.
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
  // The caller makes sure there is an inner count; the other lists may be empty and then count as
  // 0. With mean inner 400, mean time 10 and mean main iterations 50 the line shows 40.0 per
  // second and 8.0 per main iteration; a zero divisor gives 0.0.
  const double avg_inner = mean(lists.inner);
  const double avg_runs = lists.ges_runs.empty() ? 0.0 : mean(lists.ges_runs);
  const double avg_time = lists.times.empty() ? 0.0 : mean(lists.times);
  const double avg_main = lists.main_iters.empty() ? 0.0 : mean(lists.main_iters);
  const double per_second = avg_time > 0.0 ? avg_inner / avg_time : 0.0;
  const double per_main_iter = avg_main > 0.0 ? avg_inner / avg_main : 0.0;
  return "GES iters: avg_inner=" + format_fixed(avg_inner, 0) +
         ", avg_runs=" + format_fixed(avg_runs, 1) +
         ", avg_inner/s=" + format_fixed(per_second, 1) +
         ", avg_inner/main_iter=" + format_fixed(per_main_iter, 1) + "\n";
}

// Both lists have to be non-empty. One size is enough for the count, because ReportTally::add
// fills them in step.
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
  return block.empty() ? block : "\nFailures:\n" + block;
}

}  // namespace

// Every judgement is counted, but the gaps are stored only as a pair, so both averages cover the
// same runs.
void ReportTally::add(const RunJudgement& judgement) {
  ++counts[index_of(judgement.status)];
  if (judgement.d_veh && judgement.d_dist_pct) {
    vehicle_gaps.push_back(static_cast<double>(*judgement.d_veh));
    distance_gaps.push_back(*judgement.d_dist_pct);
  }
}

ReportTally print_table(const std::vector<RunResult>& results,
                        const std::vector<RunJudgement>& judgements, std::ostream& out) {
  ReportTally tally;
  std::vector<std::vector<std::string>> rows;
  // The index refers to the unsorted vectors, so it picks the matching judgement for each result.
  for (const std::size_t i : key_order(results)) {
    tally.add(judgements[i]);
    rows.push_back(table_row(results[i], judgements[i]));
  }
  out << "\n" << render_table(kHeader, rows);
  return tally;
}

void print_summary(const std::vector<RunResult>& results, const ReportTally& tally,
                   std::ostream& out) {
  const SuccessLists lists = success_lists(results);
  std::string text = "\n";
  text += summary_line(results, tally.counts);
  if (!lists.times.empty()) {
    text += runtime_line(lists.times);
  }
  // Successful runs may all lack an inner count, so this needs a test of its own.
  if (!lists.inner.empty()) {
    text += ges_line(lists);
  }
  if (!tally.vehicle_gaps.empty() && !tally.distance_gaps.empty()) {
    text += aggregate_block(tally);
  }
  text += failure_block(results);
  out << text;
}

// Sorts a copy, leaving the caller's order alone. {4, 1, 3, 2} gives (2 + 3) * 0.5 = 2.5, and
// {NaN, 1, 3} is ordered as 1, 3, NaN and gives 3.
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
  std::sort(sorted.begin(), numbers_end);
  const std::size_t n = sorted.size();
  if (n % 2 == 1) {
    return sorted[n / 2];
  }
  const double low = sorted[n / 2 - 1];
  const double high = sorted[n / 2];
  // Two values no larger than half the maximum cannot overflow when added. Beyond that each is
  // halved first; doing so for every input could lose the last bit of subnormal values.
  constexpr double kHalfMax = std::numeric_limits<double>::max() / 2;
  if (std::fabs(low) > kHalfMax || std::fabs(high) > kHalfMax) {
    return low * 0.5 + high * 0.5;
  }
  return (low + high) * 0.5;
}

}  // namespace sorvik
