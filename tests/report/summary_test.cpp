/*
 * Checks the summary from single runs to printed tables. Runs made by hand are grouped by instance
 * key with add_run, summarise works out the rows for instances and classes, and summary_paragraphs
 * with render_paragraphs turns them into text or LaTeX. One shared table, hand_made_table, feeds
 * the tests of the class sums, the full text output and the colours, so a change to its runs
 * alters the expected values in all three.
 */
#include "report/summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvik {
namespace {

struct Bks {
  std::int64_t vehicles;
  double distance;
};

// A failed run has no vehicles and no distance and usually an error text; a run without `bks`
// leaves both BKS fields unset. The key comes from instance_key, and the table groups runs by it.
// The time limit is 60 s unless a test changes it afterwards.
RunRecord run(const std::string& name, std::optional<std::int64_t> vehicles,
              std::optional<double> distance, std::optional<Bks> bks, double runtime_s = 1.0,
              std::optional<std::string> error = std::nullopt) {
  RunRecord record;
  record.benchmark = "b";
  record.name = name;
  record.key = instance_key(name);
  record.vehicles = vehicles;
  record.distance = distance;
  record.runtime_s = runtime_s;
  record.time_limit = 60;
  record.error = std::move(error);
  if (bks) {
    record.bks_vehicles = bks->vehicles;
    record.bks_distance = bks->distance;
  }
  return record;
}

// Without the last argument `over_time` stays unset, as in a record that lacks the field.
RunRecord with_cpu(RunRecord record, double user_s, double system_s,
                   std::optional<bool> over_time = std::nullopt) {
  record.cpu_user_s = user_s;
  record.cpu_system_s = system_s;
  record.over_time = over_time;
  return record;
}

// Five instances in three classes and sizes and one outside the scheme, with every status.
// Some runs have their CPU time, as the harness measures it now, and some not, as in journals
// from before; two are over their time limit of 60 s, one by its field and one by its time.
InstanceTable hand_made_table() {
  // lc101 and lc102 share this BKS, so the first run of lc101 equals it and the run of lc102 beats
  // it.
  const Bks lc10x{10, 828.94};
  const Bks lc1_2_1{20, 2704.57};
  const Bks lr101{19, 1650.80};
  // Trajectories for a primal integral: 0 for the first run of lc101 (at the BKS from the
  // start), 10 * 0.5 + 0.5 * 0.1278742% = 5.0639 for its second, 10 for LC1_2_1, which never
  // has as few vehicles as its BKS; lc102's record is older than trajectories.
  const auto traced = [](RunRecord record, std::uint64_t time_limit,
                         std::vector<TrajectoryPoint> trajectory) {
    record.time_limit = time_limit;
    record.trajectory = std::move(trajectory);
    return record;
  };
  // Seven runs of five instances. The failed LC1_2_1 run has no over_time field and is judged by
  // its time: 65 s is more than 60 s + 5% + 1 s = 64 s. foo is over time by its field alone,
  // though it took 0.5 s.
  const std::vector<RunRecord> runs = {
      traced(with_cpu(run("lc101", 10, 828.94, lc10x, 2.0), 1.5, 0.25, false), 10,
             {{0, 10, 828.94}}),
      traced(with_cpu(run("lc101", 10, 830.00, lc10x, 4.0), 3.5, 0.5, false), 10,
             {{2, 11, 900}, {5, 10, 830}}),
      run("lc102", 10, 828.00, lc10x, 1.0),
      traced(with_cpu(run("LC1_2_1", 21, 2700.0, lc1_2_1, 30.0), 29.0, 0.0), 60, {{1, 21, 2700}}),
      run("LC1_2_1", std::nullopt, std::nullopt, lc1_2_1, 65.0, "timed out"),
      with_cpu(run("lr101", std::nullopt, std::nullopt, lr101, 1.5, "solver exited with code 2"),
               0.25, 0.0),
      with_cpu(run("foo", 3, 100.0, std::nullopt, 0.5), 0.0, 0.0, true),
  };
  InstanceTable table;
  for (const RunRecord& record : runs) {
    add_run(table[record.key], record);
  }
  return table;
}

TEST(Summarise, SumsCnvAndCtdPerClassAndSizeInTheLiteraturesOrder) {
  // The table stays in a named variable because the summary's rows point to the statistics inside
  // it; it has to outlive the summary.
  const InstanceTable table = hand_made_table();
  const Summary summary = summarise(table);
  // foo belongs to no class, so five instances give three classes. The assertion also guards the
  // loop below, which indexes three entries.
  ASSERT_EQ(summary.classes.size(), 3u);
  struct Expected {
    const char* label;
    std::uint64_t instances, solved;
    std::int64_t cnv;
    double ctd;
    std::int64_t bks_cnv;
    double bks_ctd;
    std::uint64_t at_or_better;
  };
  // lr101 failed: neither its result nor its BKS is in the sums.
  const Expected expected[] = {
      {"LC1 100", 2, 2, 20, 828.94 + 828.00, 20, 828.94 + 828.94, 2},
      {"LR1 100", 1, 0, 0, 0.0, 0, 0.0, 0},
      {"LC1 200", 1, 1, 21, 2700.0, 20, 2704.57, 0},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].label);
    const ClassSummary& totals = summary.classes[i];
    EXPECT_EQ(class_label(totals.instance_class), expected[i].label);
    EXPECT_EQ(totals.instances, expected[i].instances);
    EXPECT_EQ(totals.solved, expected[i].solved);
    EXPECT_EQ(totals.cnv, expected[i].cnv);
    EXPECT_DOUBLE_EQ(totals.ctd, expected[i].ctd);
    EXPECT_EQ(totals.bks_cnv, expected[i].bks_cnv);
    EXPECT_DOUBLE_EQ(totals.bks_ctd, expected[i].bks_ctd);
    EXPECT_EQ(totals.at_or_better, expected[i].at_or_better);
    // This holds for LR1 100 too, which solved nothing: no solved instance lacks a BKS, so its
    // totals print as zeros and not as "-".
    EXPECT_TRUE(totals.bks_comparable());
  }
  // The runs count every record, foo and the failed ones included; the two without a result, of
  // LC1_2_1 and lr101, make the difference to five successes.
  EXPECT_EQ(summary.runs, 7u);
  EXPECT_EQ(summary.successes, 5u);
  EXPECT_EQ(summary.over_time, 2u);
}

// A side that solved two of four instances of a class: its sums and the BKS's are over those
// two, and the two it did not solve are counted beside them.
TEST(Summarise, GivesTheBksTotalsOverTheInstancesTheSideSolved) {
  const Bks lc101{10, 828.94};
  const Bks lc102{10, 828.94};
  const Bks lc103{9, 1035.35};
  const Bks lc104{9, 860.01};
  // The lambda is called on the spot, which lets the table be const once it is filled.
  const InstanceTable table = [&] {
    InstanceTable made;
    for (const RunRecord& record :
         {run("lc101", 10, 830.0, lc101), run("lc102", std::nullopt, std::nullopt, lc102, 1, "x"),
          run("lc103", 9, 1100.0, lc103), run("lc104", std::nullopt, std::nullopt, lc104, 1, "x"),
          // A solved instance without a BKS: the BKS sums would miss it.
          run("lc201", 3, 600.0, std::nullopt)}) {
      add_run(made[record.key], record);
    }
    return made;
  }();
  const Summary summary = summarise(table);
  ASSERT_EQ(summary.classes.size(), 2u);
  const ClassSummary& lc1 = summary.classes[0];
  EXPECT_EQ((std::vector<std::uint64_t>{lc1.instances, lc1.solved}),
            (std::vector<std::uint64_t>{4, 2}));
  EXPECT_EQ(lc1.cnv, 10 + 9);
  EXPECT_DOUBLE_EQ(lc1.ctd, 830.0 + 1100.0);
  EXPECT_EQ(lc1.bks_cnv, 10 + 9);
  // lc102 and lc104 failed, so their BKS values stay out: 828.94 + 1035.35 = 1864.29, beside the
  // side's own 1930.00.
  EXPECT_DOUBLE_EQ(lc1.bks_ctd, 828.94 + 1035.35);
  EXPECT_EQ(lc1.at_or_better, 0u);
  // lc201 is solved but has no BKS, so the BKS totals of its class would cover fewer instances
  // than its own. The table below shows "-" for them.
  EXPECT_FALSE(summary.classes[1].bks_comparable());
  const std::string expected =
      "Class   | Instances | Solved | Not solved | CNV | CTD     | BKS CNV | BKS CTD | At/bette"
      "r BKS | PI\n"
      "--------+-----------+--------+------------+-----+---------+---------+---------+---------"
      "------+---\n"
      "LC1 100 | 4         | 2      | 2          | 19  | 1930.00 | 19      | 1864.29 | 0       "
      "      | - \n"
      "LC2 100 | 1         | 1      | 0          | 3   | 600.00  | -       | -       | 0       "
      "      | - \n";
  EXPECT_EQ(text_table(class_summary_table(summary), false), expected);
}

TEST(RenderSummary, ShowsEveryInstanceAndClassWithTheHarnessStatusWords) {
  const InstanceTable table = hand_made_table();
  // Neighbouring literals join into one string, so a row may break anywhere, even inside a word.
  // For lc101 the best run equals the BKS, but the mean distance, (828.94 + 830.00) / 2 = 829.47,
  // is 0.06% longer, hence EQUAL beside WORSE. Its PI is the mean of 0 and 5.06, and its CPU time
  // that of 1.75 and 4.0. Failed runs count towards Time(s): LC1_2_1 shows (30 + 65) / 2 = 47.5. A
  // CPU time of zero prints as 0.0, a missing one as "-".
  const std::string expected =
      "Instance | Class   | Runs | OK | Best       | Mean          | Worst      | Time(s) | BKS"
      "        | dVeh | dDist% | Status | Mean dVeh | Mean dDist% | Mean status | PI    | CPU(s"
      ")\n"
      "---------+---------+------+----+------------+---------------+------------+---------+----"
      "--------+------+--------+--------+-----------+-------------+-------------+-------+------"
      "-\n"
      "lc101    | LC1 100 | 2    | 2  | 10/828.94  | 10.00/829.47  | 10/830.00  | 3.0     | 10/"
      "828.94  | +0   | +0.00% | EQUAL  | +0        | +0.06%      | WORSE       | 2.53  | 2.9  "
      " \n"
      "lc102    | LC1 100 | 1    | 1  | 10/828.00  | 10.00/828.00  | 10/828.00  | 1.0     | 10/"
      "828.94  | +0   | -0.11% | BETTER | +0        | -0.11%      | BETTER      | -     | -    "
      " \n"
      "lr101    | LR1 100 | 1    | 0  | -          | -             | -          | 1.5     | 19/"
      "1650.80 | -    | -      | FAILED | -         | -           | FAILED      | -     | 0.2  "
      " \n"
      "LC1_2_1  | LC1 200 | 2    | 1  | 21/2700.00 | 21.00/2700.00 | 21/2700.00 | 47.5    | 20/"
      "2704.57 | +1   | -0.17% | WORSE  | +1        | -0.17%      | WORSE       | 10.00 | 29.0 "
      " \n"
      "foo      | -       | 1    | 1  | 3/100.00   | 3.00/100.00   | 3/100.00   | 0.5     | -  "
      "        | -    | -      | NO_BKS | -         | -           | NO_BKS      | -     | 0.0  "
      " \n"
      "\n"
      "Class   | Instances | Solved | Not solved | CNV | CTD     | BKS CNV | BKS CTD | At/bette"
      "r BKS | PI   \n"
      "--------+-----------+--------+------------+-----+---------+---------+---------+---------"
      "------+------\n"
      "LC1 100 | 2         | 2      | 0          | 20  | 1656.94 | 20      | 1657.88 | 2       "
      "      | 2.53 \n"
      "LR1 100 | 1         | 0      | 1          | 0   | 0.00    | 0       | 0.00    | 0       "
      "      | -    \n"
      "LC1 200 | 1         | 1      | 0          | 21  | 2700.00 | 20      | 2704.57 | 0       "
      "      | 10.00\n"
      "\n"
      "Instances: 5, runs: 7, successful: 5, benchmarks: 1\n"
      "Over time: 2 of 7 runs took longer than their time limit + 5% + 1 s\n";
  // The second argument of summary_paragraphs is the benchmark count in the closing lines; it is
  // passed in and not worked out from the runs.
  EXPECT_EQ(render_paragraphs(summary_paragraphs(summarise(table), 1), TableFormat::kText, false),
            expected);
}

TEST(RenderSummary, GivesTheSameTablesInLatexReadyToInput) {
  InstanceTable table;
  // One run for each instance, so best, mean and worst agree. run() sets neither a trajectory nor
  // CPU times, which leaves PI and CPU(s) at "-".
  for (const RunRecord& record :
       {run("lc101", 10, 828.94, Bks{10, 828.94}), run("LC1_2_1", 21, 2700.0, Bks{20, 2704.57})}) {
    add_run(table[record.key], record);
  }
  const std::string expected =
      "\\begin{tabular}{llrrrrrrrrrlrrlrr}\n"
      "\\toprule\n"
      "Instance & Class & Runs & OK & Best & Mean & Worst & Time(s) & BKS & dVeh & dDist\\% & S"
      "tatus & Mean dVeh & Mean dDist\\% & Mean status & PI & CPU(s) \\\\\n"
      "\\midrule\n"
      "lc101 & LC1 100 & 1 & 1 & 10/828.94 & 10.00/828.94 & 10/828.94 & 1.0 & 10/828.94 & +0 & "
      "+0.00\\% & EQUAL & +0 & +0.00\\% & EQUAL & - & - \\\\\n"
      "LC1\\_2\\_1 & LC1 200 & 1 & 1 & 21/2700.00 & 21.00/2700.00 & 21/2700.00 & 1.0 & 20/2704."
      "57 & +1 & -0.17\\% & WORSE & +1 & -0.17\\% & WORSE & - & - \\\\\n"
      "\\bottomrule\n"
      "\\end{tabular}\n"
      "\n"
      "\\begin{tabular}{lrrrrrrrrr}\n"
      "\\toprule\n"
      "Class & Instances & Solved & Not solved & CNV & CTD & BKS CNV & BKS CTD & At/better BKS "
      "& PI \\\\\n"
      "\\midrule\n"
      "LC1 100 & 1 & 1 & 0 & 10 & 828.94 & 10 & 828.94 & 1 & - \\\\\n"
      "LC1 200 & 1 & 1 & 0 & 21 & 2700.00 & 20 & 2704.57 & 0 & - \\\\\n"
      "\\bottomrule\n"
      "\\end{tabular}\n"
      "\n"
      "% Instances: 2, runs: 2, successful: 2, benchmarks: 1\n"
      "% Over time: 0 of 2 runs took longer than their time limit + 5% + 1 s\n";
  // Colour is asked for here, yet the LaTeX must hold no colour codes. The closing lines are
  // comments, so a document that inputs the file sets only the tables.
  EXPECT_EQ(render_paragraphs(summary_paragraphs(summarise(table), 1), TableFormat::kLatex, true),
            expected);
}

// The Time(s) cell of each instance: the mean over the runs with a time, "-" without one.
TEST(RenderSummary, ShowsNoTimeWhereNoRunHasOne) {
  const auto timed = [](const std::string& name, std::optional<double> runtime_s) {
    RunRecord record = run(name, 10, 828.94, Bks{10, 828.94});
    // Set after the call because run() takes a plain double and cannot leave the time out.
    record.runtime_s = runtime_s;
    return record;
  };
  InstanceTable table;
  // The mean for lc101 is (3.0 + 5.0) / 2 = 4.0: the run without a time is left out of the divisor
  // as well as the sum. It still counts under Runs and OK.
  for (const RunRecord& record :
       {timed("lc101", 3.0), timed("lc101", std::nullopt), timed("lc101", 5.0),
        timed("lc102", std::nullopt), timed("lc102", std::nullopt), timed("lc102", std::nullopt),
        timed("lc103", std::nullopt)}) {
    add_run(table[record.key], record);
  }
  const std::string text =
      render_paragraphs(summary_paragraphs(summarise(table), 1), TableFormat::kText, false);
  const char* const rows[] = {
      "lc101    | LC1 100 | 3    | 3  | 10/828.94 | 10.00/828.94 | 10/828.94 | 4.0     |",
      "lc102    | LC1 100 | 3    | 3  | 10/828.94 | 10.00/828.94 | 10/828.94 | -       |",
      "lc103    | LC1 100 | 1    | 1  | 10/828.94 | 10.00/828.94 | 10/828.94 | -       |",
  };
  // The rows end at the Time(s) cell, so the cells after it are not checked here.
  for (const char* row : rows) {
    EXPECT_NE(text.find(row), std::string::npos) << row << "\n" << text;
  }
}

TEST(RenderSummary, PaintsOnlyBetterGreenAndWorseRedForATerminal) {
  const InstanceTable table = hand_made_table();
  const auto render = [&](bool colour) {
    return render_paragraphs(summary_paragraphs(summarise(table), 1), TableFormat::kText, colour);
  };
  const std::string text = render(true);
  EXPECT_NE(
      text.find(
          "| \x1b[32mBETTER\x1b[0m | +0        | -0.11%      | \x1b[32mBETTER\x1b[0m      | -"),
      std::string::npos)
      << text;
  // One row can mix both: EQUAL for the best run stays plain while WORSE for the mean is red. The
  // padding comes after the reset code.
  EXPECT_NE(text.find("| EQUAL  | +0        | +0.06%      | \x1b[31mWORSE\x1b[0m       | 2.53"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("| NO_BKS |"), std::string::npos);
  // Colours are not text: without them, the table is the plain one.
  std::string stripped;
  // On an escape character the index jumps to the `m` that ends the colour code, and the loop's
  // own step moves past it. This relies on each escape sequence ending in an `m`.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b') {
      i = text.find('m', i);
      continue;
    }
    stripped += text[i];
  }
  EXPECT_EQ(stripped, render(false));
}

}  // namespace
}  // namespace sorvik
