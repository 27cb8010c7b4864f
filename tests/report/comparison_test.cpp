/*
 * Checks how two pools of runs are compared: the exact sign test, the verdict on an instance, the
 * totals per class, the order of the lists, and the rendered text and LaTeX. Small builders make
 * run records, table_of gathers them by instance key, and compare_pools turns a base and a new
 * table into a Comparison that render_comparison prints. The tests that render pass the same
 * choice of best result or primal integral to both calls, since it decides the verdicts in one and
 * the heading and columns in the other.
 */
#include "report/comparison.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sorvik {
namespace {

// Leaving out the vehicles makes the run a failure: an error is set, and the callers leave out the
// distance too.
RunRecord run(const std::string& name, std::optional<std::int64_t> vehicles,
              std::optional<double> distance) {
  RunRecord record;
  record.benchmark = "b";
  record.name = name;
  record.key = instance_key(name);
  record.vehicles = vehicles;
  record.distance = distance;
  if (!vehicles) {
    record.error = "solver exited with code 1";
  }
  return record;
}

InstanceTable table_of(const std::vector<RunRecord>& runs) {
  InstanceTable table;
  for (const RunRecord& record : runs) {
    // Indexing creates the entry at the first run of an instance, and later runs with the same key
    // are added to it, which is how lc101 gets a mean over several runs.
    add_run(table[record.key], record);
  }
  return table;
}

// The binomial tail summed exactly in integers, for n small enough that C(n, i) fits.
double exact_sign_test(std::uint64_t wins, std::uint64_t losses) {
  // The shift at the end needs n below 64. The largest case here is 30 against 30, n = 60, where
  // the product in the loop peaks near 3.5e18 and still fits in 64 bits.
  const std::uint64_t n = wins + losses;
  std::uint64_t choose = 1;
  std::uint64_t tail = 0;
  for (std::uint64_t i = 0; i <= std::min(wins, losses); ++i) {
    tail += choose;
    // Multiplying before dividing keeps the division exact, as C(n, i) * (n - i) is a multiple of
    // i + 1. With n = 10, choose goes 1, 10, 45.
    choose = choose * (n - i) / (i + 1);
  }
  // Doubling counts the middle term twice on an even split, so the result is capped: 5 against 5
  // gives 2 * 638 / 1024, about 1.25, and returns 1.
  return std::min(1.0, 2.0 * static_cast<double>(tail) / static_cast<double>(1ull << n));
}

TEST(SignTest, IsTheExactTwoSidedBinomialTail) {
  struct Case {
    std::uint64_t wins, losses;
  };
  // 9 against 1 and its mirror must agree, as the test is two-sided. The other cases cover a side
  // with zero, even splits and larger counts.
  const Case small[] = {{9, 1}, {1, 9}, {10, 0}, {0, 1}, {5, 5}, {3, 2}, {17, 40}, {30, 30}};
  for (const Case& c : small) {
    SCOPED_TRACE(std::to_string(c.wins) + " wins, " + std::to_string(c.losses) + " losses");
    // The tolerance scales with the expected value, so a small p-value is held to the same
    // relative accuracy as a large one.
    EXPECT_NEAR(sign_test_p_value(c.wins, c.losses), exact_sign_test(c.wins, c.losses),
                1e-12 * exact_sign_test(c.wins, c.losses));
  }
  EXPECT_DOUBLE_EQ(sign_test_p_value(9, 1), 0.021484375);  // 2 * 11 / 1024
  // With no untied instance there is no evidence either way, and p is 1.
  EXPECT_EQ(sign_test_p_value(0, 0), 1.0);
  // Beyond what 2^n or C(n, i) hold in a double; the references are exact rationals rounded.
  EXPECT_NEAR(sign_test_p_value(1100, 900), 8.457089535503927e-06, 1e-9 * 8.457e-06);
  EXPECT_NEAR(sign_test_p_value(70, 30), 7.85013964559367e-05, 1e-9 * 7.85e-05);
  EXPECT_EQ(sign_test_p_value(1000, 1000), 1.0);
}

TEST(ComparePools, JudgesNewAgainstBaseInstanceByInstance) {
  // lc108 is in this pool only and lr101 in the other only, so neither may be judged or counted.
  const InstanceTable base = table_of({
      run("lc101", 10, 828.94),
      run("lc102", 10, 828.94),
      run("lc103", 10, 828.94),
      run("lc104", 10, 900.0),
      run("lc105", 10, 900.0),
      run("lc106", std::nullopt, std::nullopt),
      run("lc107", std::nullopt, std::nullopt),
      run("lc108", 10, 900.0),
  });
  const InstanceTable fresh = table_of({
      run("lc101", 9, 950.0),                    // fewer vehicles win over distance
      run("lc102", 10, 828.94 + 5e-7),           // within the tolerance
      run("lc103", 10, 829.0),                   // longer
      run("lc104", 10, 899.0),                   // shorter
      run("lc105", std::nullopt, std::nullopt),  // no longer solved
      run("lc106", 10, 1000.0),                  // now solved
      run("lc107", std::nullopt, std::nullopt),  // solved on neither side
      run("lr101", 19, 1650.8),
  });
  const Comparison comparison = compare_pools(base, fresh, CompareBy::kBest);
  const std::vector<std::pair<std::string, Status>> expected = {
      {"lc101", Status::kBetter}, {"lc102", Status::kEqual}, {"lc103", Status::kWorse},
      {"lc104", Status::kBetter}, {"lc105", Status::kWorse}, {"lc106", Status::kBetter},
      {"lc107", Status::kEqual},
  };
  // This has to stop the test on a mismatch, because the loop indexes comparison.common by the
  // positions of the expected list.
  ASSERT_EQ(comparison.common.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(comparison.common[i].name, expected[i].first);
    EXPECT_EQ(comparison.common[i].judgement.status, expected[i].second);
  }
  EXPECT_EQ(comparison.wins, 3u);
  EXPECT_EQ(comparison.ties, 2u);
  EXPECT_EQ(comparison.losses, 2u);
  // Ties are left out, so this is 3 against 2: 2 * (1 + 5 + 10) / 32 = 1.
  EXPECT_DOUBLE_EQ(comparison.p_value, 1.0);
  EXPECT_EQ(comparison.only_base, std::vector<std::string>{"lc108"});
  EXPECT_EQ(comparison.only_new, std::vector<std::string>{"lr101"});
  ASSERT_EQ(comparison.classes.size(), 1u);  // lc101 ... lc107 are all LC1 100
  const ClassComparison& lc1 = comparison.classes[0];
  EXPECT_EQ(lc1.instances, 7u);
  // Each side sums over the instances it solved itself: base counts lc105 but not lc106, new the
  // reverse. Both solve five, yet the totals cover different instances: 5 * 10 = 50 vehicles
  // against 9 + 4 * 10 = 49.
  EXPECT_EQ(lc1.base_solved, 5u);
  EXPECT_EQ(lc1.new_solved, 5u);
  EXPECT_EQ(lc1.base_cnv, 50.0);
  EXPECT_DOUBLE_EQ(lc1.base_ctd, 3 * 828.94 + 2 * 900.0);
  EXPECT_EQ(lc1.new_cnv, 49.0);
  // The 5e-7 that was ignored for the verdict on lc102 still counts in the sum.
  EXPECT_DOUBLE_EQ(lc1.new_ctd, 950.0 + 828.94 + 5e-7 + 829.0 + 899.0 + 1000.0);
}

TEST(ComparePools, ByMeanJudgesTheMeansOfTheSuccessfulRuns) {
  // The best of these is 10/820, their mean 10.5/810.
  const InstanceTable base = table_of({run("lc101", 10, 820.0), run("lc101", 11, 800.0)});
  // The new best is longer than the base's, but its mean has fewer vehicles.
  const InstanceTable fresh = table_of(
      {run("lc101", 10, 900.0), run("lc101", 10, 900.0), run("lc101", std::nullopt, std::nullopt)});
  // By best, 10 vehicles meet 10, and the longer distance, 900 against 820, decides.
  EXPECT_EQ(compare_pools(base, fresh, CompareBy::kBest).common[0].judgement.status,
            Status::kWorse);
  // By mean, the failed third run is left out, so new stands at 10 vehicles against (10 + 11) / 2
  // = 10.5, and fewer vehicles win although 900 is longer than 810.
  const Comparison by_mean = compare_pools(base, fresh, CompareBy::kMean);
  EXPECT_EQ(by_mean.common[0].judgement.status, Status::kBetter);
  EXPECT_EQ(by_mean.common[0].base->vehicles, 10.5);
  // Differences are new minus base, so a negative number is an improvement.
  EXPECT_EQ(by_mean.common[0].judgement.d_veh, -0.5);
}

TEST(RenderComparison, ListsInstancesCountsTestClassesAndOneSidedInstances) {
  std::vector<RunRecord> base_runs;
  std::vector<RunRecord> new_runs;
  // Nine wins and one loss: p = 0.0215.
  for (int i = 1; i <= 9; ++i) {
    const std::string name = "lc10" + std::to_string(i);
    base_runs.push_back(run(name, 10, 900.0));
    new_runs.push_back(run(name, 10, 850.0));
  }
  // The one loss: the same vehicles, and (612 - 600) / 600 = +2.00%.
  base_runs.push_back(run("lc201", 3, 600.0));
  new_runs.push_back(run("lc201", 3, 612.0));
  // Absent from the new runs, so it appears in the closing line alone and in none of the counts.
  base_runs.push_back(run("lr101", 19, 1650.8));
  const Comparison comparison =
      compare_pools(table_of(base_runs), table_of(new_runs), CompareBy::kBest);
  const std::string text = render_comparison(comparison, CompareBy::kBest, "a.jsonl", "b.jsonl",
                                             TableFormat::kText, false);
  // The change in distance is relative to the base: (850 - 900) / 900 = -5.56%. The space after
  // WORSE is padding to the column width and belongs to the expected text.
  const std::string expected =
      "Comparing best results: BASE a.jsonl, NEW b.jsonl\n"
      "\n"
      "Instance | Class   | Base      | New       | dVeh | dDist% | Status\n"
      "---------+---------+-----------+-----------+------+--------+-------\n"
      "lc101    | LC1 100 | 10/900.00 | 10/850.00 | +0   | -5.56% | BETTER\n"
      "lc102    | LC1 100 | 10/900.00 | 10/850.00 | +0   | -5.56% | BETTER\n"
      "lc103    | LC1 100 | 10/900.00 | 10/850.00 | +0   | -5.56% | BETTER\n"
      "lc104    | LC1 100 | 10/900.00 | 10/850.00 | +0   | -5.56% | BETTER\n"
      "lc105    | LC1 100 | 10/900.00 | 10/850.00 | +0   | -5.56% | BETTER\n"
      "lc106    | LC1 100 | 10/900.00 | 10/850.00 | +0   | -5.56% | BETTER\n"
      "lc107    | LC1 100 | 10/900.00 | 10/850.00 | +0   | -5.56% | BETTER\n"
      "lc108    | LC1 100 | 10/900.00 | 10/850.00 | +0   | -5.56% | BETTER\n"
      "lc109    | LC1 100 | 10/900.00 | 10/850.00 | +0   | -5.56% | BETTER\n"
      "lc201    | LC2 100 | 3/600.00  | 3/612.00  | +0   | +2.00% | WORSE \n"
      "\n"
      "NEW against BASE on 10 instances in common: wins 9, ties 0, losses 1\n"
      "Sign test: p = 0.0215 (exact, two-sided, over 10 untied instances)\n"
      "\n"
      "Class   | Instances | Base solved | Base CNV | Base CTD | New solved | New CNV | New CTD\n"
      "--------+-----------+-------------+----------+----------+------------+---------+--------\n"
      "LC1 100 | 9         | 9           | 90       | 8100.00  | 9          | 90      | 7650.00\n"
      "LC2 100 | 1         | 1           | 3        | 600.00   | 1          | 3       | 612.00 \n"
      "\n"
      "Only in BASE (1): lr101\n";
  EXPECT_EQ(text, expected);
  const std::string coloured = render_comparison(comparison, CompareBy::kBest, "a.jsonl", "b.jsonl",
                                                 TableFormat::kText, true);
  // Colour codes wrap the word, and the padding follows the reset code. WORSE still gets one space
  // to reach the width of BETTER, so the codes must not count towards the width.
  EXPECT_NE(coloured.find("| \x1b[32mBETTER\x1b[0m\n"), std::string::npos);
  EXPECT_NE(coloured.find("| \x1b[31mWORSE\x1b[0m \n"), std::string::npos);
}

// Underscores and percent signs are escaped inside the tables, while the lines around them become
// LaTeX comments that keep base_1 and the ampersand as given. LC1_2_1 is worse despite a distance
// 3.70% shorter, because it needs 21 vehicles instead of 20.
TEST(RenderComparison, GivesTheSameTablesInLatex) {
  const Comparison comparison = compare_pools(
      table_of({run("lc101", 10, 900.0), run("LC1_2_1", 20, 2700.0), run("lr101", 19, 1650.8)}),
      table_of({run("lc101", 10, 850.0), run("LC1_2_1", 21, 2600.0)}), CompareBy::kBest);
  const std::string expected =
      "% Comparing best results: BASE base_1, NEW new & improved\n"
      "\n"
      "\\begin{tabular}{llrrrrl}\n"
      "\\toprule\n"
      "Instance & Class & Base & New & dVeh & dDist\\% & Status \\\\\n"
      "\\midrule\n"
      "lc101 & LC1 100 & 10/900.00 & 10/850.00 & +0 & -5.56\\% & BETTER \\\\\n"
      "LC1\\_2\\_1 & LC1 200 & 20/2700.00 & 21/2600.00 & +1 & -3.70\\% & WORSE \\\\\n"
      "\\bottomrule\n"
      "\\end{tabular}\n"
      "\n"
      "% NEW against BASE on 2 instances in common: wins 1, ties 0, losses 1\n"
      "% Sign test: p = 1 (exact, two-sided, over 2 untied instances)\n"
      "\n"
      "\\begin{tabular}{lrrrrrrr}\n"
      "\\toprule\n"
      "Class & Instances & Base solved & Base CNV & Base CTD & New solved & New CNV & New CTD "
      "\\\\\n"
      "\\midrule\n"
      "LC1 100 & 1 & 1 & 10 & 900.00 & 1 & 10 & 850.00 \\\\\n"
      "LC1 200 & 1 & 1 & 20 & 2700.00 & 1 & 21 & 2600.00 \\\\\n"
      "\\bottomrule\n"
      "\\end{tabular}\n"
      "\n"
      "% Only in BASE (1): lr101\n";
  // Colour is asked for here, yet the expected text has no escape codes: the flag must not affect
  // LaTeX.
  EXPECT_EQ(render_comparison(comparison, CompareBy::kBest, "base_1", "new & improved",
                              TableFormat::kLatex, true),
            expected);
}

TEST(ComparePools, ListsInstancesBySizeClassAndNumber) {
  // Both pools are filled out of order. Size comes first, so LC1 1000 follows LR2 200, then the
  // class, then the number read as a number, so LR2_2_2 precedes LR2_2_10.
  const InstanceTable base =
      table_of({run("LR2_2_10", 10, 900.0), run("LR2_2_2", 10, 900.0), run("lr210", 5, 900.0),
                run("lr202", 5, 900.0), run("LC1_10_1", 90, 9000.0), run("LR2_2_9", 1, 1.0),
                run("LR2_2_11", 1, 1.0)});
  const InstanceTable fresh =
      table_of({run("LR2_2_10", 10, 900.0), run("LR2_2_2", 10, 900.0), run("lr210", 5, 900.0),
                run("lr202", 5, 900.0), run("LC1_10_1", 90, 9000.0), run("LC1_10_10", 1, 1.0),
                run("LC1_10_2", 1, 1.0)});
  const Comparison comparison = compare_pools(base, fresh, CompareBy::kBest);
  std::vector<std::string> common;
  for (const InstanceComparison& instance : comparison.common) {
    common.push_back(instance.name);
  }
  EXPECT_EQ(common,
            (std::vector<std::string>{"lr202", "lr210", "LR2_2_2", "LR2_2_10", "LC1_10_1"}));
  // The one-sided lists follow the same numeric order, 9 before 11 and 2 before 10.
  EXPECT_EQ(comparison.only_base, (std::vector<std::string>{"LR2_2_9", "LR2_2_11"}));
  EXPECT_EQ(comparison.only_new, (std::vector<std::string>{"LC1_10_2", "LC1_10_10"}));
  std::vector<std::string> classes;
  for (const ClassComparison& totals : comparison.classes) {
    classes.push_back(class_label(totals.instance_class));
  }
  EXPECT_EQ(classes, (std::vector<std::string>{"LR2 100", "LR2 200", "LC1 1000"}));
}

// A run of 10 s against a BKS of 10 vehicles and 828.94 that reaches it at `t` seconds: its
// primal integral is t.
RunRecord at_bks_after(const std::string& name, double t) {
  RunRecord record = run(name, 10, 828.94);
  record.time_limit = 10;
  record.bks_vehicles = 10;
  record.bks_distance = 828.94;
  // Until t the gap is at its cap of 10%, afterwards it is zero, and the integral is divided by
  // the 10 s limit: t = 5 gives 5 * 10 / 10 = 5.
  record.trajectory = std::vector<TrajectoryPoint>{{t, 10, 828.94}};
  return record;
}

TEST(ComparePools, ByPiJudgesTheMeanPrimalIntegralsLowerFirst) {
  const InstanceTable base = table_of({
      at_bks_after("lc101", 5),
      at_bks_after("lc101", 3),  // mean 4
      at_bks_after("lc102", 2),
      run("lc103", std::nullopt, std::nullopt),  // failed: no primal integral
      at_bks_after("lc104", 1),
      at_bks_after("lc201", 1),
  });
  const InstanceTable fresh = table_of({
      at_bks_after("lc101", 1),          // sooner: better
      at_bks_after("lc102", 2 + 5e-10),  // 5e-10 more: a tie
      at_bks_after("lc103", 9.5),        // a primal integral beats none
      run("lc104", 10, 828.94),          // a record older than trajectories: none
      at_bks_after("lc201", 1.5),
  });
  const Comparison comparison = compare_pools(base, fresh, CompareBy::kPi);
  const std::vector<std::pair<std::string, Status>> expected = {
      {"lc101", Status::kBetter}, {"lc102", Status::kEqual}, {"lc103", Status::kBetter},
      {"lc104", Status::kWorse},  {"lc201", Status::kWorse},
  };
  ASSERT_EQ(comparison.common.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(comparison.common[i].judgement.status, expected[i].second);
  }
  EXPECT_EQ(comparison.common[0].base_pi, 4.0);
  EXPECT_EQ(comparison.wins, 2u);
  EXPECT_EQ(comparison.ties, 1u);
  EXPECT_EQ(comparison.losses, 2u);
  const std::string text = render_comparison(comparison, CompareBy::kPi, "a.jsonl", "b.jsonl",
                                             TableFormat::kText, false);
  // A dash marks a missing primal integral, and the difference is then a dash too. Class means
  // cover just the instances that have one: base (4 + 2 + 1) / 3 = 2.33 without lc103, new (1 + 2
  // + 9.5) / 3 = 4.17 without lc104.
  const std::string expected_text =
      "Comparing mean primal integrals: BASE a.jsonl, NEW b.jsonl\n"
      "\n"
      "Instance | Class   | Base PI | New PI | dPI   | Status\n"
      "---------+---------+---------+--------+-------+-------\n"
      "lc101    | LC1 100 | 4.00    | 1.00   | -3.00 | BETTER\n"
      "lc102    | LC1 100 | 2.00    | 2.00   | +0.00 | EQUAL \n"
      "lc103    | LC1 100 | -       | 9.50   | -     | BETTER\n"
      "lc104    | LC1 100 | 1.00    | -      | -     | WORSE \n"
      "lc201    | LC2 100 | 1.00    | 1.50   | +0.50 | WORSE \n"
      "\n"
      "NEW against BASE on 5 instances in common: wins 2, ties 1, losses 2\n"
      "Sign test: p = 1 (exact, two-sided, over 4 untied instances)\n"
      "\n"
      "Class   | Instances | Base with PI | Base PI | New with PI | New PI\n"
      "--------+-----------+--------------+---------+-------------+-------\n"
      "LC1 100 | 4         | 3            | 2.33    | 3           | 4.17  \n"
      "LC2 100 | 1         | 1            | 1.00    | 1           | 1.50  \n";
  EXPECT_EQ(text, expected_text);
}

}  // namespace
}  // namespace sorvik
