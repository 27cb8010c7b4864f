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
  record.error = std::move(error);
  if (bks) {
    record.bks_vehicles = bks->vehicles;
    record.bks_distance = bks->distance;
  }
  return record;
}

// Five instances in three classes and sizes and one outside the scheme, with every status.
InstanceTable hand_made_table() {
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
  const std::vector<RunRecord> runs = {
      traced(run("lc101", 10, 828.94, lc10x, 2.0), 10, {{0, 10, 828.94}}),
      traced(run("lc101", 10, 830.00, lc10x, 4.0), 10, {{2, 11, 900}, {5, 10, 830}}),
      run("lc102", 10, 828.00, lc10x, 1.0),
      traced(run("LC1_2_1", 21, 2700.0, lc1_2_1, 30.0), 60, {{1, 21, 2700}}),
      run("LC1_2_1", std::nullopt, std::nullopt, lc1_2_1, 60.0, "timed out"),
      run("lr101", std::nullopt, std::nullopt, lr101, 1.5, "solver exited with code 2"),
      run("foo", 3, 100.0, std::nullopt, 0.5),
  };
  InstanceTable table;
  for (const RunRecord& record : runs) {
    add_run(table[record.key], record);
  }
  return table;
}

TEST(Summarise, SumsCnvAndCtdPerClassAndSizeInTheLiteraturesOrder) {
  const InstanceTable table = hand_made_table();
  const Summary summary = summarise(table);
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
  const Expected expected[] = {
      {"LC1 100", 2, 2, 20, 828.94 + 828.00, 20, 828.94 + 828.94, 2},
      {"LR1 100", 1, 0, 0, 0.0, 19, 1650.80, 0},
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
  }
  EXPECT_EQ(summary.runs, 7u);
  EXPECT_EQ(summary.successes, 5u);
}

TEST(RenderSummary, ShowsEveryInstanceAndClassWithTheHarnessStatusWords) {
  const InstanceTable table = hand_made_table();
  const std::string expected =
      "Instance | Class   | Runs | OK | Best       | Mean          | Worst      | Time(s) | BKS    "
      "    | dVeh | dDist% | Status | Mean dVeh | Mean dDist% | Mean status | PI   \n"
      "---------+---------+------+----+------------+---------------+------------+---------+--------"
      "----+------+--------+--------+-----------+-------------+-------------+------\n"
      "foo      | -       | 1    | 1  | 3/100.00   | 3.00/100.00   | 3/100.00   | 0.5     | -      "
      "    | -    | -      | NO_BKS | -         | -           | NO_BKS      | -    \n"
      "lc101    | LC1 100 | 2    | 2  | 10/828.94  | 10.00/829.47  | 10/830.00  | 3.0     | "
      "10/828.94  | +0   | +0.00% | EQUAL  | +0        | +0.06%      | WORSE       | 2.53 \n"
      "lc102    | LC1 100 | 1    | 1  | 10/828.00  | 10.00/828.00  | 10/828.00  | 1.0     | "
      "10/828.94  | +0   | -0.11% | BETTER | +0        | -0.11%      | BETTER      | -    \n"
      "LC1_2_1  | LC1 200 | 2    | 1  | 21/2700.00 | 21.00/2700.00 | 21/2700.00 | 45.0    | "
      "20/2704.57 | +1   | -0.17% | WORSE  | +1        | -0.17%      | WORSE       | 10.00\n"
      "lr101    | LR1 100 | 1    | 0  | -          | -             | -          | 1.5     | "
      "19/1650.80 | -    | -      | FAILED | -         | -           | FAILED      | -    \n"
      "\n"
      "Class   | Instances | Solved | CNV | CTD     | BKS CNV | BKS CTD | At/better BKS | PI   \n"
      "--------+-----------+--------+-----+---------+---------+---------+---------------+------\n"
      "LC1 100 | 2         | 2      | 20  | 1656.94 | 20      | 1657.88 | 2             | 2.53 \n"
      "LR1 100 | 1         | 0      | 0   | 0.00    | 19      | 1650.80 | 0             | -    \n"
      "LC1 200 | 1         | 1      | 21  | 2700.00 | 20      | 2704.57 | 0             | 10.00\n"
      "\n"
      "Instances: 5, runs: 7, successful: 5, benchmarks: 1\n";
  EXPECT_EQ(render_summary(summarise(table), 1, false), expected);
}

TEST(RenderSummary, PaintsOnlyBetterGreenAndWorseRedForATerminal) {
  const InstanceTable table = hand_made_table();
  const std::string text = render_summary(summarise(table), 1, true);
  EXPECT_NE(
      text.find(
          "| \x1b[32mBETTER\x1b[0m | +0        | -0.11%      | \x1b[32mBETTER\x1b[0m      | -"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("| EQUAL  | +0        | +0.06%      | \x1b[31mWORSE\x1b[0m       | 2.53"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("| NO_BKS |"), std::string::npos);
  // Colours are not text: without them, the table is the plain one.
  std::string stripped;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b') {
      i = text.find('m', i);
      continue;
    }
    stripped += text[i];
  }
  EXPECT_EQ(stripped, render_summary(summarise(table), 1, false));
}

}  // namespace
}  // namespace sorvik
