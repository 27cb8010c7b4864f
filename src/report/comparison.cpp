#include "report/comparison.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

#include "core/primal_integral.h"
#include "core/text_table.h"
#include "platform/text.h"

namespace sorvik {

namespace {

const std::vector<std::string> kInstanceHeader = {"Instance", "Class",  "Base",  "New",
                                                  "dVeh",     "dDist%", "Status"};
constexpr std::size_t kStatusColumn = 6;

const std::vector<std::string> kClassHeader = {"Class",    "Instances",  "Base solved", "Base CNV",
                                               "Base CTD", "New solved", "New CNV",     "New CTD"};

const std::vector<std::string> kPiInstanceHeader = {"Instance", "Class", "Base PI",
                                                    "New PI",   "dPI",   "Status"};
constexpr std::size_t kPiStatusColumn = 5;

const std::vector<std::string> kPiClassHeader = {"Class",   "Instances",   "Base with PI",
                                                 "Base PI", "New with PI", "New PI"};

std::optional<Objective> side_result(const InstanceStats& stats, CompareBy by) {
  return by == CompareBy::kBest ? stats.best : stats.mean();
}

// A side without a value loses to one with a value; two without tie.
std::optional<Judgement> one_sided(bool base, bool fresh) {
  if (base && fresh) {
    return std::nullopt;
  }
  if (base) {
    return Judgement{Status::kWorse, std::nullopt, std::nullopt};
  }
  if (fresh) {
    return Judgement{Status::kBetter, std::nullopt, std::nullopt};
  }
  return Judgement{Status::kEqual, std::nullopt, std::nullopt};
}

Judgement judge_sides(const std::optional<Objective>& base, const std::optional<Objective>& fresh) {
  if (base && fresh) {
    return judge(fresh, base);
  }
  return *one_sided(base.has_value(), fresh.has_value());
}

Judgement judge_primal_integrals(const std::optional<double>& base,
                                 const std::optional<double>& fresh) {
  if (std::optional<Judgement> judgement = one_sided(base.has_value(), fresh.has_value())) {
    return *judgement;
  }
  return Judgement{compare_primal_integrals(*fresh, *base), std::nullopt, std::nullopt};
}

void add_to_class(ClassComparison& totals, const InstanceComparison& instance) {
  ++totals.instances;
  if (instance.base) {
    ++totals.base_solved;
    totals.base_cnv += instance.base->vehicles;
    totals.base_ctd += instance.base->distance;
  }
  if (instance.fresh) {
    ++totals.new_solved;
    totals.new_cnv += instance.fresh->vehicles;
    totals.new_ctd += instance.fresh->distance;
  }
  if (instance.base_pi) {
    ++totals.base_with_pi;
    totals.base_pi_sum += *instance.base_pi;
  }
  if (instance.fresh_pi) {
    ++totals.new_with_pi;
    totals.new_pi_sum += *instance.fresh_pi;
  }
}

void count_judgement(Comparison& comparison, Status status) {
  if (status == Status::kBetter) {
    ++comparison.wins;
  } else if (status == Status::kWorse) {
    ++comparison.losses;
  } else {
    ++comparison.ties;
  }
}

std::string result_text(const std::optional<Objective>& result, CompareBy by) {
  if (by == CompareBy::kMean || !result) {
    return mean_text(result);
  }
  return objective_text(result);
}

// Vehicle sums are whole for best results and carry two decimals for sums of means.
std::string cnv_text(double cnv, CompareBy by) {
  return format_fixed(cnv, by == CompareBy::kBest ? 0 : 2);
}

std::string names_line(const std::string& title, const std::vector<std::string>& names) {
  std::string line = title + " (" + std::to_string(names.size()) + "):";
  for (std::size_t i = 0; i < names.size(); ++i) {
    line += (i == 0 ? " " : ", ") + names[i];
  }
  return line + "\n";
}

std::string p_value_text(double p) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", p);
  return text;
}

const char* compared_words(CompareBy by) {
  switch (by) {
    case CompareBy::kBest:
      return "best results";
    case CompareBy::kMean:
      return "mean results";
    case CompareBy::kPi:
      return "mean primal integrals";
  }
  return "best results";
}

// One row of cells per item.
template <typename Item, typename Cells>
std::vector<std::vector<std::string>> rows_of(const std::vector<Item>& items, Cells cells) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(items.size());
  for (const Item& item : items) {
    rows.push_back(cells(item));
  }
  return rows;
}

std::string class_cell(const InstanceComparison& instance) {
  return instance.instance_class ? class_label(*instance.instance_class) : "-";
}

std::string instance_table(const Comparison& comparison, CompareBy by, bool colour) {
  const auto rows = rows_of(comparison.common, [by](const InstanceComparison& instance) {
    return std::vector<std::string>{
        instance.name,
        class_cell(instance),
        result_text(instance.base, by),
        result_text(instance.fresh, by),
        vehicle_gap_text(instance.judgement.d_veh),
        distance_gap_text(instance.judgement.d_dist_pct),
        std::string(status_word(instance.judgement.status)),
    };
  });
  return colour ? render_table(kInstanceHeader, rows, status_colours({kStatusColumn}))
                : render_table(kInstanceHeader, rows);
}

std::string pi_instance_table(const Comparison& comparison, bool colour) {
  const auto rows = rows_of(comparison.common, [](const InstanceComparison& instance) {
    const bool both = instance.base_pi && instance.fresh_pi;
    return std::vector<std::string>{
        instance.name,
        class_cell(instance),
        primal_integral_text(instance.base_pi),
        primal_integral_text(instance.fresh_pi),
        both ? format_fixed_signed(*instance.fresh_pi - *instance.base_pi, 2) : "-",
        std::string(status_word(instance.judgement.status)),
    };
  });
  return colour ? render_table(kPiInstanceHeader, rows, status_colours({kPiStatusColumn}))
                : render_table(kPiInstanceHeader, rows);
}

std::string class_table(const std::vector<ClassComparison>& classes, CompareBy by) {
  return render_table(kClassHeader, rows_of(classes, [by](const ClassComparison& totals) {
                        return std::vector<std::string>{
                            class_label(totals.instance_class), std::to_string(totals.instances),
                            std::to_string(totals.base_solved), cnv_text(totals.base_cnv, by),
                            distance_text(totals.base_ctd),     std::to_string(totals.new_solved),
                            cnv_text(totals.new_cnv, by),       distance_text(totals.new_ctd),
                        };
                      }));
}

std::optional<double> mean_of(double sum, std::uint64_t count) {
  return count == 0 ? std::nullopt : std::optional(sum / static_cast<double>(count));
}

std::string pi_class_table(const std::vector<ClassComparison>& classes) {
  return render_table(kPiClassHeader, rows_of(classes, [](const ClassComparison& totals) {
                        return std::vector<std::string>{
                            class_label(totals.instance_class),
                            std::to_string(totals.instances),
                            std::to_string(totals.base_with_pi),
                            primal_integral_text(mean_of(totals.base_pi_sum, totals.base_with_pi)),
                            std::to_string(totals.new_with_pi),
                            primal_integral_text(mean_of(totals.new_pi_sum, totals.new_with_pi)),
                        };
                      }));
}

}  // namespace

double sign_test_p_value(std::uint64_t wins, std::uint64_t losses) {
  const std::uint64_t n = wins + losses;
  if (n == 0) {
    return 1.0;
  }
  const std::uint64_t k = std::min(wins, losses);
  // P(X <= k) = sum of C(n, i) / 2^n, in logarithms: 2^n leaves the doubles from n = 1024 on.
  // The terms grow with i up to n/2, so the last one scales the sum.
  const double log_half_n = static_cast<double>(n) * std::log(0.5);
  std::vector<double> log_terms;
  log_terms.reserve(k + 1);
  double log_choose = 0.0;
  for (std::uint64_t i = 0; i <= k; ++i) {
    if (i > 0) {
      log_choose += std::log(static_cast<double>(n - i + 1)) - std::log(static_cast<double>(i));
    }
    log_terms.push_back(log_choose + log_half_n);
  }
  const double largest = log_terms.back();
  double scaled_sum = 0.0;
  for (double term : log_terms) {
    scaled_sum += std::exp(term - largest);
  }
  const double tail = std::exp(largest) * scaled_sum;
  return std::min(1.0, 2.0 * tail);
}

Comparison compare_pools(const InstanceTable& base, const InstanceTable& fresh, CompareBy by) {
  Comparison comparison;
  std::map<std::tuple<std::uint32_t, std::string>, ClassComparison> classes;
  for (const auto& [key, base_stats] : base) {
    const auto found = fresh.find(key);
    if (found == fresh.end()) {
      comparison.only_base.push_back(base_stats.name);
      continue;
    }
    InstanceComparison instance;
    instance.key = key;
    instance.name = base_stats.name;
    instance.instance_class = instance_class(base_stats.name);
    instance.base = side_result(base_stats, by);
    instance.fresh = side_result(found->second, by);
    instance.base_pi = base_stats.mean_pi();
    instance.fresh_pi = found->second.mean_pi();
    instance.judgement = by == CompareBy::kPi
                             ? judge_primal_integrals(instance.base_pi, instance.fresh_pi)
                             : judge_sides(instance.base, instance.fresh);
    count_judgement(comparison, instance.judgement.status);
    if (instance.instance_class) {
      const InstanceClass& of = *instance.instance_class;
      ClassComparison& totals = classes[{of.size, of.name}];
      totals.instance_class = of;
      add_to_class(totals, instance);
    }
    comparison.common.push_back(std::move(instance));
  }
  for (const auto& [key, fresh_stats] : fresh) {
    if (base.count(key) == 0) {
      comparison.only_new.push_back(fresh_stats.name);
    }
  }
  for (auto& entry : classes) {
    comparison.classes.push_back(std::move(entry.second));
  }
  comparison.p_value = sign_test_p_value(comparison.wins, comparison.losses);
  return comparison;
}

std::string render_comparison(const Comparison& comparison, CompareBy by,
                              const std::string& base_label, const std::string& new_label,
                              bool colour) {
  std::string text = std::string("Comparing ") + compared_words(by) + ": BASE " + base_label +
                     ", NEW " + new_label + "\n\n";
  text += by == CompareBy::kPi ? pi_instance_table(comparison, colour)
                               : instance_table(comparison, by, colour);
  const std::uint64_t untied = comparison.wins + comparison.losses;
  text += "\nNEW against BASE on " + std::to_string(comparison.common.size()) +
          " instances in common: wins " + std::to_string(comparison.wins) + ", ties " +
          std::to_string(comparison.ties) + ", losses " + std::to_string(comparison.losses) + "\n";
  text += "Sign test: p = " + p_value_text(comparison.p_value) + " (exact, two-sided, over " +
          std::to_string(untied) + " untied instances)\n";
  if (!comparison.classes.empty()) {
    text += "\n" + (by == CompareBy::kPi ? pi_class_table(comparison.classes)
                                         : class_table(comparison.classes, by));
  }
  if (!comparison.only_base.empty() || !comparison.only_new.empty()) {
    text += "\n";
  }
  if (!comparison.only_base.empty()) {
    text += names_line("Only in BASE", comparison.only_base);
  }
  if (!comparison.only_new.empty()) {
    text += names_line("Only in NEW", comparison.only_new);
  }
  return text;
}

}  // namespace sorvik
