/*
 * Compares two tables of statistics instance by instance and lays the outcome out as paragraphs.
 * Instances found on both sides are judged from the point of view of NEW; the judgements are
 * counted into wins, ties and losses, which feed the sign test, and the same list is summed per
 * class. A side without a value stays in the comparison, as a loss or a tie. Computing and
 * formatting are separate steps, so the same `by` has to be given to both: the first judges with
 * it, the second picks columns and words.
 */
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

std::optional<Objective> side_result(const InstanceStats& stats, CompareBy by) {
  // Empty when the side has no such result. For kPi this yields the mean, which is stored but
  // neither judged nor shown.
  return by == CompareBy::kBest ? stats.best : stats.mean();
}

// A side without a value loses to one with a value; two without tie.
std::optional<Judgement> one_sided(bool base, bool fresh) {
  // An empty answer means that both sides have a value and the caller must compare them.
  if (base && fresh) {
    return std::nullopt;
  }
  if (base) {
    // The gaps stay empty, as there is no difference to a missing value.
    return Judgement{Status::kWorse, std::nullopt, std::nullopt};
  }
  if (fresh) {
    return Judgement{Status::kBetter, std::nullopt, std::nullopt};
  }
  return Judgement{Status::kEqual, std::nullopt, std::nullopt};
}

Judgement judge_sides(const std::optional<Objective>& base, const std::optional<Objective>& fresh) {
  if (base && fresh) {
    // The first argument is judged against the second. BASE takes the place of the reference, and
    // swapping the two would turn wins into losses.
    return judge(fresh, base);
  }
  // The dereference holds because one_sided is empty only when both values exist, which was
  // handled above.
  return *one_sided(base.has_value(), fresh.has_value());
}

Judgement judge_primal_integrals(const std::optional<double>& base,
                                 const std::optional<double>& fresh) {
  if (std::optional<Judgement> judgement = one_sided(base.has_value(), fresh.has_value())) {
    return *judgement;
  }
  // A lower integral is better, and the new one goes first here too. The gaps stay empty; the dPI
  // column works out its difference from the two integrals.
  return Judgement{compare_primal_integrals(*fresh, *base), std::nullopt, std::nullopt};
}

// Every instance is counted, but each side sums only the values it has. With 10 instances of which
// NEW solved 9, its CNV and CTD cover 9 and are lower for that reason alone, so the sums are to be
// read with the solved counts beside them.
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
  // A missing result takes the same path in both modes, so its cell reads the same.
  if (by == CompareBy::kMean || !result) {
    return mean_text(result);
  }
  return objective_text(result);
}

// Vehicle sums are whole for best results and carry two decimals for sums of means.
std::string cnv_text(double cnv, CompareBy by) {
  return format_fixed(cnv, by == CompareBy::kBest ? 0 : 2);
}

std::string class_cell(const InstanceComparison& instance) {
  // An instance whose name fits no class gets a dash here and is left out of the class totals.
  return instance.instance_class ? class_label(*instance.instance_class) : "-";
}

std::vector<Column<InstanceComparison>> pi_instance_columns() {
  using Row = InstanceComparison;
  return {
      {"Instance", Align::kLeft, [](const Row& i) { return i.name; }},
      {"Class", Align::kLeft, class_cell},
      {"Base PI", Align::kRight, [](const Row& i) { return primal_integral_text(i.base_pi); }},
      {"New PI", Align::kRight, [](const Row& i) { return primal_integral_text(i.fresh_pi); }},
      {"dPI", Align::kRight,
       [](const Row& i) {
         // NEW minus BASE, so a negative number is an improvement: 2.50 against 2.10 gives -0.40.
         // With one side missing there is no difference to show.
         return i.base_pi && i.fresh_pi ? format_fixed_signed(*i.fresh_pi - *i.base_pi, 2)
                                        : std::string("-");
       }},
      {"Status", Align::kLeft,
       [](const Row& i) { return std::string(status_word(i.judgement.status)); }, true},
  };
}

std::vector<Column<InstanceComparison>> instance_columns(CompareBy by) {
  using Row = InstanceComparison;
  if (by == CompareBy::kPi) {
    return pi_instance_columns();
  }
  // `by` is captured by value because the columns outlive this call; a reference would dangle.
  return {
      {"Instance", Align::kLeft, [](const Row& i) { return i.name; }},
      {"Class", Align::kLeft, class_cell},
      {"Base", Align::kRight, [by](const Row& i) { return result_text(i.base, by); }},
      {"New", Align::kRight, [by](const Row& i) { return result_text(i.fresh, by); }},
      {"dVeh", Align::kRight, [](const Row& i) { return vehicle_gap_text(i.judgement.d_veh); }},
      {"dDist%", Align::kRight,
       [](const Row& i) { return distance_gap_text(i.judgement.d_dist_pct); }},
      {"Status", Align::kLeft,
       [](const Row& i) { return std::string(status_word(i.judgement.status)); }, true},
  };
}

std::optional<double> mean_of(double sum, std::uint64_t count) {
  // No values give an empty mean instead of a division by zero; a sum of 6.0 over 4 gives 1.5.
  return count == 0 ? std::nullopt : std::optional(sum / static_cast<double>(count));
}

std::vector<Column<ClassComparison>> pi_class_columns() {
  using Row = ClassComparison;
  return {
      {"Class", Align::kLeft, [](const Row& c) { return class_label(c.instance_class); }},
      {"Instances", Align::kRight, [](const Row& c) { return std::to_string(c.instances); }},
      {"Base with PI", Align::kRight, [](const Row& c) { return std::to_string(c.base_with_pi); }},
      {"Base PI", Align::kRight,
       [](const Row& c) { return primal_integral_text(mean_of(c.base_pi_sum, c.base_with_pi)); }},
      {"New with PI", Align::kRight, [](const Row& c) { return std::to_string(c.new_with_pi); }},
      {"New PI", Align::kRight,
       [](const Row& c) { return primal_integral_text(mean_of(c.new_pi_sum, c.new_with_pi)); }},
  };
}

std::vector<Column<ClassComparison>> class_columns(CompareBy by) {
  using Row = ClassComparison;
  if (by == CompareBy::kPi) {
    return pi_class_columns();
  }
  return {
      {"Class", Align::kLeft, [](const Row& c) { return class_label(c.instance_class); }},
      {"Instances", Align::kRight, [](const Row& c) { return std::to_string(c.instances); }},
      {"Base solved", Align::kRight, [](const Row& c) { return std::to_string(c.base_solved); }},
      {"Base CNV", Align::kRight, [by](const Row& c) { return cnv_text(c.base_cnv, by); }},
      {"Base CTD", Align::kRight, [](const Row& c) { return distance_text(c.base_ctd); }},
      {"New solved", Align::kRight, [](const Row& c) { return std::to_string(c.new_solved); }},
      {"New CNV", Align::kRight, [by](const Row& c) { return cnv_text(c.new_cnv, by); }},
      {"New CTD", Align::kRight, [](const Row& c) { return distance_text(c.new_ctd); }},
  };
}

// The names of instances found on one side, in the order of the tables.
std::vector<std::string> ranked_names(std::vector<std::pair<InstanceRank, std::string>> ranked) {
  // Pairs compare by rank first and by name only where ranks are equal.
  std::sort(ranked.begin(), ranked.end());
  std::vector<std::string> names;
  for (auto& entry : ranked) {
    names.push_back(std::move(entry.second));
  }
  return names;
}

std::string names_line(const std::string& title, const std::vector<std::string>& names) {
  // Two names a and b give "Only in NEW (2): a, b".
  std::string line = title + " (" + std::to_string(names.size()) + "):";
  for (std::size_t i = 0; i < names.size(); ++i) {
    line += (i == 0 ? " " : ", ") + names[i];
  }
  return line;
}

std::string p_value_text(double p) {
  char text[32];
  // Three significant digits, with an exponent for very small values: 0.0703125 becomes 0.0703 and
  // 0.000012345 becomes 1.23e-05.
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
  // Reached only by a value outside the enumerators; without it such a value would run off the end
  // of the function.
  return "best results";
}

}  // namespace

// Asks how likely a split at least this uneven is if either side wins an untied instance with
// probability one half. For 1 win and 7 losses, n is 8 and k is 1: (1 + 8) / 256 = 0.0352, doubled
// to 0.0703. Swapping wins and losses gives the same value.
double sign_test_p_value(std::uint64_t wins, std::uint64_t losses) {
  const std::uint64_t n = wins + losses;
  // Without an untied instance nothing speaks for either side.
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
      // Steps from C(n, i-1) to C(n, i) by the factor (n - i + 1) / i: for n = 8 the values run 1,
      // 8, 28. The first term has i = 0 and log 1 = 0, so the step is skipped there.
      log_choose += std::log(static_cast<double>(n - i + 1)) - std::log(static_cast<double>(i));
    }
    log_terms.push_back(log_choose + log_half_n);
  }
  // The loop runs at least once, so there is a last term. As k is at most n/2 it is also the
  // largest, and every scaled term below lies between 0 and 1. For 1 win and 7 losses they are 1/8
  // and 1, and 8/256 times 1.125 gives the tail.
  const double largest = log_terms.back();
  double scaled_sum = 0.0;
  for (double term : log_terms) {
    scaled_sum += std::exp(term - largest);
  }
  const double tail = std::exp(largest) * scaled_sum;
  // An even split counts the middle term in both tails and passes 1: with 1 win and 1 loss the
  // tail is 3/4, doubled 1.5, cut to 1.
  return std::min(1.0, 2.0 * tail);
}

Comparison compare_pools(const InstanceTable& base, const InstanceTable& fresh, CompareBy by) {
  Comparison comparison;
  std::vector<std::pair<InstanceRank, std::string>> only_base;
  std::vector<std::pair<InstanceRank, std::string>> only_new;
  for (const auto& [key, base_stats] : base) {
    const auto found = fresh.find(key);
    // An instance missing from NEW is only listed by name; it is no loss and does not enter the
    // test.
    if (found == fresh.end()) {
      only_base.emplace_back(instance_rank(key), base_stats.name);
      continue;
    }
    InstanceComparison instance;
    instance.key = key;
    // The sides are matched by key; the name shown is the one BASE has.
    instance.name = base_stats.name;
    instance.instance_class = instance_class(base_stats.name);
    instance.base = side_result(base_stats, by);
    instance.fresh = side_result(found->second, by);
    // Filled in for every `by`, so the class totals can sum the integrals too; only the judgement
    // below depends on the measure.
    instance.base_pi = base_stats.mean_pi();
    instance.fresh_pi = found->second.mean_pi();
    instance.judgement = by == CompareBy::kPi
                             ? judge_primal_integrals(instance.base_pi, instance.fresh_pi)
                             : judge_sides(instance.base, instance.fresh);
    // Read before the instance is moved into the list on the next line.
    count_judgement(comparison, instance.judgement.status);
    comparison.common.push_back(std::move(instance));
  }
  for (const auto& [key, fresh_stats] : fresh) {
    // Instances on both sides were handled in the first loop, so this pass only gathers names.
    if (base.count(key) == 0) {
      only_new.emplace_back(instance_rank(key), fresh_stats.name);
    }
  }
  // The tables are ordered by key, which need not be the order of the report; the rank gives that.
  std::sort(comparison.common.begin(), comparison.common.end(),
            [](const InstanceComparison& a, const InstanceComparison& b) {
              return instance_rank(a.key) < instance_rank(b.key);
            });
  comparison.only_base = ranked_names(std::move(only_base));
  comparison.only_new = ranked_names(std::move(only_new));
  // Keyed by size first and then by class name, so the rows come out in report order without a
  // sort. The size is a number, which puts 200 before 1000.
  std::map<std::tuple<std::uint32_t, std::string>, ClassComparison> classes;
  for (const InstanceComparison& instance : comparison.common) {
    // Instances outside the known classes still count in the wins and losses, but in no class row.
    if (instance.instance_class) {
      const InstanceClass& of = *instance.instance_class;
      ClassComparison& totals = classes[{of.size, of.name}];
      totals.instance_class = of;
      add_to_class(totals, instance);
    }
  }
  for (auto& entry : classes) {
    comparison.classes.push_back(std::move(entry.second));
  }
  // Only now are all instances counted.
  comparison.p_value = sign_test_p_value(comparison.wins, comparison.losses);
  return comparison;
}

std::vector<Paragraph> comparison_paragraphs(const Comparison& comparison, CompareBy by,
                                             const std::string& base_label,
                                             const std::string& new_label) {
  std::vector<Paragraph> paragraphs;
  paragraphs.push_back(Paragraph{{std::string("Comparing ") + compared_words(by) + ": BASE " +
                                  base_label + ", NEW " + new_label},
                                 std::nullopt});
  paragraphs.push_back(Paragraph{{}, make_table(instance_columns(by), comparison.common)});
  // Ties are left out: this is the n of the sign test.
  const std::uint64_t untied = comparison.wins + comparison.losses;
  paragraphs.push_back(Paragraph{
      {"NEW against BASE on " + std::to_string(comparison.common.size()) +
           " instances in common: wins " + std::to_string(comparison.wins) + ", ties " +
           std::to_string(comparison.ties) + ", losses " + std::to_string(comparison.losses),
       "Sign test: p = " + p_value_text(comparison.p_value) + " (exact, two-sided, over " +
           std::to_string(untied) + " untied instances)"},
      std::nullopt});
  // Missing when no common instance belongs to a class, as an empty table would say nothing.
  if (!comparison.classes.empty()) {
    paragraphs.push_back(Paragraph{{}, make_table(class_columns(by), comparison.classes)});
  }
  // Both lists share one paragraph, which is added only if at least one of them has names.
  Paragraph one_side;
  if (!comparison.only_base.empty()) {
    one_side.lines.push_back(names_line("Only in BASE", comparison.only_base));
  }
  if (!comparison.only_new.empty()) {
    one_side.lines.push_back(names_line("Only in NEW", comparison.only_new));
  }
  if (!one_side.lines.empty()) {
    paragraphs.push_back(std::move(one_side));
  }
  return paragraphs;
}

std::string render_comparison(const Comparison& comparison, CompareBy by,
                              const std::string& base_label, const std::string& new_label,
                              TableFormat format, bool colour) {
  return render_paragraphs(comparison_paragraphs(comparison, by, base_label, new_label), format,
                           colour);
}

}  // namespace sorvik
