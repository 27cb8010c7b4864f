/*
 * Reduces the pooled statistics to one row per instance and one total per class and size, and lays
 * out the tables that show them. summarise() judges the instances against their BKS, sorts them
 * and feeds those with a class to add_to_class(). Two lists of columns say how a row becomes text,
 * and summary_paragraphs() joins the tables with the closing counts. Rows point to their
 * statistics instead of copying them, so the instance table has to live until the report tables
 * are made.
 */
#include "report/summary.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "platform/text.h"

namespace sorvik {

namespace {

using InstanceColumn = Column<InstanceSummary>;

// "-" where no run has the time, rather than a 0.0 that reads as a measurement.
std::string seconds_text(const std::optional<double>& seconds) {
  return seconds ? format_fixed(*seconds, 1) : std::string("-");
}

// The gap and the status of one judgement, the best's or the mean's.
void add_judgement_columns(std::vector<InstanceColumn>& columns, const std::string& prefix,
                           const std::string& status, Judgement InstanceSummary::*judged) {
  // The pointer to member picks the judgement, so the same three columns serve the best and the
  // mean. It is captured by value because the columns outlive this call.
  columns.push_back({prefix + "dVeh", Align::kRight, [judged](const InstanceSummary& i) {
                       return vehicle_gap_text((i.*judged).d_veh);
                     }});
  columns.push_back({prefix + "dDist%", Align::kRight, [judged](const InstanceSummary& i) {
                       return distance_gap_text((i.*judged).d_dist_pct);
                     }});
  columns.push_back(
      {status, Align::kLeft,
       [judged](const InstanceSummary& i) { return std::string(status_word((i.*judged).status)); },
       true});
}

// Filled by a lambda called on the spot, so that the judgement columns can be appended and the
// finished list still be const.
const std::vector<InstanceColumn> kInstanceColumns = [] {
  std::vector<InstanceColumn> columns = {
      {"Instance", Align::kLeft, [](const InstanceSummary& i) { return i.stats->name; }},
      {"Class", Align::kLeft,
       [](const InstanceSummary& i) {
         // An instance without a class keeps its row here but is left out of the class table.
         return i.instance_class ? class_label(*i.instance_class) : "-";
       }},
      {"Runs", Align::kRight,
       [](const InstanceSummary& i) { return std::to_string(i.stats->runs); }},
      {"OK", Align::kRight,
       [](const InstanceSummary& i) { return std::to_string(i.stats->successes); }},
      {"Best", Align::kRight,
       [](const InstanceSummary& i) { return objective_text(i.stats->best); }},
      {"Mean", Align::kRight, [](const InstanceSummary& i) { return mean_text(i.stats->mean()); }},
      {"Worst", Align::kRight,
       [](const InstanceSummary& i) { return objective_text(i.stats->worst); }},
      {"Time(s)", Align::kRight,
       [](const InstanceSummary& i) { return seconds_text(i.stats->mean_runtime()); }},
      {"BKS", Align::kRight, [](const InstanceSummary& i) { return objective_text(i.stats->bks); }},
  };
  // The two judgements follow the BKS column they are measured against; the prefix tells their
  // otherwise equal headings apart.
  add_judgement_columns(columns, "", "Status", &InstanceSummary::best);
  add_judgement_columns(columns, "Mean ", "Mean status", &InstanceSummary::mean);
  columns.push_back({"PI", Align::kRight, [](const InstanceSummary& i) {
                       return primal_integral_text(i.stats->mean_pi());
                     }});
  // Against Time(s): a solver that waits shows less, one that runs threads more.
  columns.push_back({"CPU(s)", Align::kRight,
                     [](const InstanceSummary& i) { return seconds_text(i.stats->mean_cpu()); }});
  return columns;
}();

using ClassColumn = Column<ClassSummary>;

// The BKS sums, or "-" where they would not cover the instances that CNV and CTD cover.
std::string bks_cell(const ClassSummary& totals, const std::string& sum) {
  // With ten instances solved and a BKS for nine, CNV would sum ten and BKS CNV nine, so the cell
  // shows "-". A class with nothing solved compares 0 with 0 and shows its zero sums.
  return totals.bks_comparable() ? sum : "-";
}

const std::vector<ClassColumn> kClassColumns = {
    {"Class", Align::kLeft, [](const ClassSummary& c) { return class_label(c.instance_class); }},
    {"Instances", Align::kRight, [](const ClassSummary& c) { return std::to_string(c.instances); }},
    {"Solved", Align::kRight, [](const ClassSummary& c) { return std::to_string(c.solved); }},
    {"Not solved", Align::kRight,
     [](const ClassSummary& c) { return std::to_string(c.instances - c.solved); }},
    {"CNV", Align::kRight, [](const ClassSummary& c) { return std::to_string(c.cnv); }},
    {"CTD", Align::kRight, [](const ClassSummary& c) { return distance_text(c.ctd); }},
    {"BKS CNV", Align::kRight,
     [](const ClassSummary& c) { return bks_cell(c, std::to_string(c.bks_cnv)); }},
    {"BKS CTD", Align::kRight,
     [](const ClassSummary& c) { return bks_cell(c, distance_text(c.bks_ctd)); }},
    {"At/better BKS", Align::kRight,
     [](const ClassSummary& c) { return std::to_string(c.at_or_better); }},
    // The mean over the class's instances of their mean primal integral: each instance weighs
    // alike, whatever its number of runs.
    {"PI", Align::kRight,
     [](const ClassSummary& c) {
       // Without this case an empty class mean would be 0 divided by 0. Instances lacking a primal
       // integral stay out of the divisor: means of 2 and 4 beside a third instance with none give
       // 3.00.
       return primal_integral_text(c.with_pi == 0
                                       ? std::nullopt
                                       : std::optional(c.pi_sum / static_cast<double>(c.with_pi)));
     }},
};

void add_to_class(ClassSummary& totals, const InstanceSummary& instance) {
  // Counted before anything is tested, so that "Not solved" can be had by subtracting the solved
  // from it.
  ++totals.instances;
  const InstanceStats& stats = *instance.stats;
  if (stats.best) {
    ++totals.solved;
    totals.cnv += stats.best->vehicles;
    totals.ctd += stats.best->distance;
    // Nested in the solved case on purpose: a BKS whose instance was not solved would raise the
    // BKS sums with nothing in CNV and CTD to set against it.
    if (stats.bks) {
      ++totals.solved_with_bks;
      totals.bks_cnv += stats.bks->vehicles;
      totals.bks_ctd += stats.bks->distance;
    }
  }
  if (instance.best.status == Status::kBetter || instance.best.status == Status::kEqual) {
    ++totals.at_or_better;
  }
  if (const std::optional<double> pi = stats.mean_pi()) {
    ++totals.with_pi;
    totals.pi_sum += *pi;
  }
}

}  // namespace

Summary summarise(const InstanceTable& instances) {
  Summary summary;
  std::vector<std::pair<InstanceRank, InstanceSummary>> ranked;
  for (const auto& [key, stats] : instances) {
    InstanceSummary instance;
    instance.key = key;
    // `stats` is bound by reference to the table's own element, so this address stays good after
    // the loop.
    instance.stats = &stats;
    instance.instance_class = instance_class(stats.name);
    instance.best = judge(stats.best, stats.bks);
    // Judged against the same BKS as the best, so one instance can be level by its best run and
    // behind by its mean.
    instance.mean = judge(stats.mean(), stats.bks);
    summary.runs += stats.runs;
    summary.successes += stats.successes;
    summary.over_time += stats.over_time;
    summary.check_failures += stats.check_failures;
    // The rank is worked out once per instance and kept beside it, rather than again in each
    // comparison of the sort.
    ranked.emplace_back(instance_rank(key), std::move(instance));
  }
  std::sort(ranked.begin(), ranked.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // Sizes before classes, the order of the literature's tables.
  std::map<std::tuple<std::uint32_t, std::string>, ClassSummary> classes;
  for (auto& [rank, instance] : ranked) {
    if (instance.instance_class) {
      const InstanceClass& of = *instance.instance_class;
      // The first instance of a class creates its totals at zero. With the size first in the key,
      // {100, "LRC2"} comes before {200, "LC1"}, which the names alone would reverse.
      ClassSummary& totals = classes[{of.size, of.name}];
      totals.instance_class = of;
      // Has to come before the move below, which empties the instance.
      add_to_class(totals, instance);
    }
    summary.instances.push_back(std::move(instance));
  }
  // The map already yields its entries in key order, so the classes need no sort of their own.
  for (auto& entry : classes) {
    summary.classes.push_back(std::move(entry.second));
  }
  return summary;
}

ReportTable instance_summary_table(const Summary& summary) {
  return make_table(kInstanceColumns, summary.instances);
}

ReportTable class_summary_table(const Summary& summary) {
  return make_table(kClassColumns, summary.classes);
}

std::vector<Paragraph> summary_paragraphs(const Summary& summary, std::uint64_t benchmarks) {
  std::vector<Paragraph> paragraphs = {Paragraph{{}, instance_summary_table(summary)}};
  // With no instance of a known class the table would be a bare heading, so it is left out.
  if (!summary.classes.empty()) {
    paragraphs.push_back(Paragraph{{}, class_summary_table(summary)});
  }
  // The rule is spelled out here but applied where the runs are counted, so a change to it must
  // reach both. For a limit of 3 s it reads as 3 + 0.15 + 1 = 4.15 s.
  paragraphs.push_back(Paragraph{
      {"Instances: " + std::to_string(summary.instances.size()) + ", runs: " +
           std::to_string(summary.runs) + ", successful: " + std::to_string(summary.successes) +
           ", benchmarks: " + std::to_string(benchmarks),
       "Over time: " + std::to_string(summary.over_time) + " of " + std::to_string(summary.runs) +
           " runs took longer than their time limit + 5% + 1 s"},
      std::nullopt});
  return paragraphs;
}

}  // namespace sorvik
