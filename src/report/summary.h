#pragma once

// The summary of pooled runs: one row per instance and one per class and size, with the
// cumulative measures the routing literature reports (CNV, CTD) and the mean primal integral.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/instance_names.h"
#include "report/pooled_runs.h"
#include "report/result_text.h"

namespace sorvik {

struct InstanceSummary {
  std::string key;
  const InstanceStats* stats = nullptr;  // into the table the summary was made from
  std::optional<InstanceClass> instance_class;
  Judgement best;  // the best result against the BKS
  Judgement mean;  // the mean result against the BKS
};

// One class and size (LC1 100): sums over its instances.
struct ClassSummary {
  InstanceClass instance_class;
  std::uint64_t instances = 0;
  std::uint64_t solved = 0;  // with a best result
  std::int64_t cnv = 0;      // cumulative number of vehicles of the best results
  double ctd = 0.0;          // cumulative total distance of the best results
  std::uint64_t with_bks = 0;
  std::int64_t bks_cnv = 0;
  double bks_ctd = 0.0;
  std::uint64_t at_or_better = 0;  // best result BETTER or EQUAL against the BKS
  // The mean over its instances with a primal integral of their mean primal integral.
  std::uint64_t with_pi = 0;
  double pi_sum = 0.0;
};

struct Summary {
  std::vector<InstanceSummary> instances;  // in key order
  std::vector<ClassSummary> classes;       // by size, then class: LC1 100, LC2 100, ..., LRC2 1000
  std::uint64_t runs = 0;
  std::uint64_t successes = 0;
  std::uint64_t check_failures = 0;  // runs whose solution failed its check
};

// The columns of the two tables and the cells of a row, shared by the text and the HTML page.
const std::vector<std::string>& instance_summary_header();
std::vector<std::string> instance_summary_cells(const InstanceSummary& instance);
// The columns of instance_summary_cells() that hold a status word.
inline constexpr std::size_t kBestStatusColumn = 11;
inline constexpr std::size_t kMeanStatusColumn = 14;
const std::vector<std::string>& class_summary_header();
std::vector<std::string> class_summary_cells(const ClassSummary& totals);

// The table must outlive the summary.
Summary summarise(const InstanceTable& instances);

// The two tables and a closing count line; BETTER and WORSE painted for a terminal on request.
std::string render_summary(const Summary& summary, std::uint64_t benchmarks, bool colour);

}  // namespace sorvik
