#pragma once

// The summary of pooled runs: one row per instance and one per class and size, with the
// cumulative measures the routing literature reports (CNV, CTD) and the mean primal integral.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/instance_names.h"
#include "report/pooled_runs.h"
#include "report/report_table.h"
#include "report/result_text.h"

namespace sorvik {

struct InstanceSummary {
  std::string key;
  const InstanceStats* stats = nullptr;  // into the table the summary was made from
  std::optional<InstanceClass> instance_class;
  Judgement best;  // the best result against the BKS
  Judgement mean;  // the mean result against the BKS
};

// One class and size (LC1 100): sums over its instances. The sums of the results and of the
// BKS cover the same instances, those solved: a side that failed half a class must not look
// better than the BKS for it.
struct ClassSummary {
  InstanceClass instance_class;
  std::uint64_t instances = 0;
  std::uint64_t solved = 0;  // with a best result
  std::int64_t cnv = 0;      // cumulative number of vehicles of the best results
  double ctd = 0.0;          // cumulative total distance of the best results
  std::uint64_t solved_with_bks = 0;
  std::int64_t bks_cnv = 0;  // of the solved instances
  double bks_ctd = 0.0;
  std::uint64_t at_or_better = 0;  // best result BETTER or EQUAL against the BKS

  // Whether the BKS sums cover every solved instance, and so compare with CNV and CTD.
  bool bks_comparable() const { return solved_with_bks == solved; }
  // The mean over its instances with a primal integral of their mean primal integral.
  std::uint64_t with_pi = 0;
  double pi_sum = 0.0;
};

struct Summary {
  std::vector<InstanceSummary> instances;  // in the order of instance_rank
  std::vector<ClassSummary> classes;       // by size, then class: LC1 100, LC2 100, ..., LRC2 1000
  std::uint64_t runs = 0;
  std::uint64_t successes = 0;
  std::uint64_t over_time = 0;       // runs over their time limit
  std::uint64_t check_failures = 0;  // runs whose solution failed its check
};

// The table must outlive the summary.
Summary summarise(const InstanceTable& instances);

// The two tables, shared by the text, the LaTeX and the HTML page.
ReportTable instance_summary_table(const Summary& summary);
ReportTable class_summary_table(const Summary& summary);

// The two tables, a closing count line and the count of runs over their time limit.
std::vector<Paragraph> summary_paragraphs(const Summary& summary, std::uint64_t benchmarks);

}  // namespace sorvik
