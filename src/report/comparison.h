#pragma once

// Two pools of runs side by side, instance by instance: is the new solver better than the base?

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/instance_names.h"
#include "report/pooled_runs.h"
#include "report/report_table.h"
#include "report/result_text.h"

namespace sorvik {

// Which result of an instance stands for a side: its best run, the mean of its runs, or the
// mean primal integral of its runs (lower is better).
enum class CompareBy { kBest, kMean, kPi };

struct InstanceComparison {
  std::string key;
  std::string name;
  std::optional<InstanceClass> instance_class;
  std::optional<Objective> base;
  std::optional<Objective> fresh;
  // With CompareBy::kPi, the mean primal integrals instead.
  std::optional<double> base_pi;
  std::optional<double> fresh_pi;
  // NEW against BASE. A side without a result loses to one with a result, and two sides
  // without results tie; then there are no gaps.
  Judgement judgement;
};

struct ClassComparison {
  InstanceClass instance_class;
  std::uint64_t instances = 0;
  std::uint64_t base_solved = 0;
  std::uint64_t new_solved = 0;
  // Cumulative vehicles and distance of each side's results; sums of means with --by mean.
  double base_cnv = 0.0;
  double base_ctd = 0.0;
  double new_cnv = 0.0;
  double new_ctd = 0.0;
  // With CompareBy::kPi: per side, the instances with a primal integral and the sum of theirs.
  std::uint64_t base_with_pi = 0;
  std::uint64_t new_with_pi = 0;
  double base_pi_sum = 0.0;
  double new_pi_sum = 0.0;
};

struct Comparison {
  std::vector<InstanceComparison> common;  // in the order of instance_rank
  std::vector<std::string> only_base;      // names, in the same order
  std::vector<std::string> only_new;
  std::uint64_t wins = 0;
  std::uint64_t ties = 0;
  std::uint64_t losses = 0;
  double p_value = 1.0;
  std::vector<ClassComparison> classes;  // by size, then class
};

Comparison compare_pools(const InstanceTable& base, const InstanceTable& fresh, CompareBy by);

// The exact two-sided sign test over the untied pairs: min(1, 2 P(X <= min(wins, losses))) for
// X binomial with n = wins + losses and p = 1/2; 1 without untied pairs.
double sign_test_p_value(std::uint64_t wins, std::uint64_t losses);

// The instance table, the counts and the test, the class table, and the instances of one side
// only. `base_label` and `new_label` say what the sides are (files, benchmarks or labels).
std::vector<Paragraph> comparison_paragraphs(const Comparison& comparison, CompareBy by,
                                             const std::string& base_label,
                                             const std::string& new_label);
std::string render_comparison(const Comparison& comparison, CompareBy by,
                              const std::string& base_label, const std::string& new_label,
                              TableFormat format, bool colour);

}  // namespace sorvik
