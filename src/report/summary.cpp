#include "report/summary.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "core/text_table.h"
#include "platform/text.h"

namespace sorvik {

namespace {

const std::vector<std::string> kInstanceHeader = {
    "Instance", "Class", "Runs",   "OK",     "Best",      "Mean",        "Worst",       "Time(s)",
    "BKS",      "dVeh",  "dDist%", "Status", "Mean dVeh", "Mean dDist%", "Mean status", "PI"};

const std::vector<std::string> kClassHeader = {
    "Class", "Instances", "Solved", "CNV", "CTD", "BKS CNV", "BKS CTD", "At/better BKS", "PI"};

void add_to_class(ClassSummary& totals, const InstanceSummary& instance) {
  ++totals.instances;
  const InstanceStats& stats = *instance.stats;
  if (stats.best) {
    ++totals.solved;
    totals.cnv += stats.best->vehicles;
    totals.ctd += stats.best->distance;
  }
  if (stats.bks) {
    ++totals.with_bks;
    totals.bks_cnv += stats.bks->vehicles;
    totals.bks_ctd += stats.bks->distance;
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

std::vector<std::string> instance_summary_cells(const InstanceSummary& instance) {
  const InstanceStats& stats = *instance.stats;
  return {
      stats.name,
      instance.instance_class ? class_label(*instance.instance_class) : "-",
      std::to_string(stats.runs),
      std::to_string(stats.successes),
      objective_text(stats.best),
      mean_text(stats.mean()),
      objective_text(stats.worst),
      format_fixed(stats.mean_runtime(), 1),
      objective_text(stats.bks),
      vehicle_gap_text(instance.best.d_veh),
      distance_gap_text(instance.best.d_dist_pct),
      std::string(status_word(instance.best.status)),
      vehicle_gap_text(instance.mean.d_veh),
      distance_gap_text(instance.mean.d_dist_pct),
      std::string(status_word(instance.mean.status)),
      primal_integral_text(stats.mean_pi()),
  };
}

std::vector<std::string> class_summary_cells(const ClassSummary& totals) {
  const bool has_bks = totals.with_bks > 0;
  return {
      class_label(totals.instance_class),
      std::to_string(totals.instances),
      std::to_string(totals.solved),
      std::to_string(totals.cnv),
      distance_text(totals.ctd),
      has_bks ? std::to_string(totals.bks_cnv) : "-",
      has_bks ? distance_text(totals.bks_ctd) : "-",
      std::to_string(totals.at_or_better),
      primal_integral_text(
          totals.with_pi == 0 ? std::nullopt
                              : std::optional(totals.pi_sum / static_cast<double>(totals.with_pi))),
  };
}

const std::vector<std::string>& instance_summary_header() {
  return kInstanceHeader;
}

const std::vector<std::string>& class_summary_header() {
  return kClassHeader;
}

Summary summarise(const InstanceTable& instances) {
  Summary summary;
  // Sizes before classes, the order of the literature's tables.
  std::map<std::tuple<std::uint32_t, std::string>, ClassSummary> classes;
  for (const auto& [key, stats] : instances) {
    InstanceSummary instance;
    instance.key = key;
    instance.stats = &stats;
    instance.instance_class = instance_class(stats.name);
    instance.best = judge(stats.best, stats.bks);
    instance.mean = judge(stats.mean(), stats.bks);
    summary.runs += stats.runs;
    summary.successes += stats.successes;
    summary.check_failures += stats.check_failures;
    if (instance.instance_class) {
      const InstanceClass& of = *instance.instance_class;
      ClassSummary& totals = classes[{of.size, of.name}];
      totals.instance_class = of;
      add_to_class(totals, instance);
    }
    summary.instances.push_back(std::move(instance));
  }
  for (auto& entry : classes) {
    summary.classes.push_back(std::move(entry.second));
  }
  return summary;
}

std::string render_summary(const Summary& summary, std::uint64_t benchmarks, bool colour) {
  std::vector<std::vector<std::string>> rows;
  for (const InstanceSummary& instance : summary.instances) {
    rows.push_back(instance_summary_cells(instance));
  }
  std::string text = colour ? render_table(kInstanceHeader, rows,
                                           status_colours({kBestStatusColumn, kMeanStatusColumn}))
                            : render_table(kInstanceHeader, rows);
  if (!summary.classes.empty()) {
    std::vector<std::vector<std::string>> class_rows;
    for (const ClassSummary& totals : summary.classes) {
      class_rows.push_back(class_summary_cells(totals));
    }
    text += "\n" + render_table(kClassHeader, class_rows);
  }
  text += "\nInstances: " + std::to_string(summary.instances.size()) +
          ", runs: " + std::to_string(summary.runs) +
          ", successful: " + std::to_string(summary.successes) +
          ", benchmarks: " + std::to_string(benchmarks) + "\n";
  return text;
}

}  // namespace sorvik
