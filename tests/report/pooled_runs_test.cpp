#include "report/pooled_runs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace sorvik {
namespace {

RunRecord run(const std::string& benchmark, const std::string& name,
              std::optional<std::int64_t> vehicles, std::optional<double> distance,
              double runtime_s = 1.0, std::optional<std::string> error = std::nullopt) {
  RunRecord record;
  record.benchmark = benchmark;
  record.name = name;
  record.key = name;
  record.vehicles = vehicles;
  record.distance = distance;
  record.runtime_s = runtime_s;
  record.error = std::move(error);
  record.seed = 1;
  return record;
}

RunRecord copy_of(RunRecord original, const std::string& benchmark) {
  original.resumed_from = original.benchmark;
  original.benchmark = benchmark;
  original.resumed = true;
  return original;
}

TEST(InstanceStats, KeepsBestMeanAndWorstOverSeeds) {
  InstanceStats stats;
  add_run(stats, run("b", "lc101", 10, 830.0, 2.0));
  add_run(stats, run("b", "lc101", 9, 905.0, 3.0));
  add_run(stats, run("b", "lc101", 10, 828.5, 4.0));
  add_run(stats, run("b", "lc101", std::nullopt, std::nullopt, 9.0, "solver exited with code 2"));
  add_run(stats, run("b", "lc101", 9, 900.0, 2.0));
  EXPECT_EQ(stats.runs, 5u);
  EXPECT_EQ(stats.successes, 4u);
  ASSERT_TRUE(stats.best && stats.worst);
  // Fewer vehicles first, though the distance is longer.
  EXPECT_EQ(stats.best->vehicles, 9);
  EXPECT_EQ(stats.best->distance, 900.0);
  EXPECT_EQ(stats.worst->vehicles, 10);
  EXPECT_EQ(stats.worst->distance, 830.0);
  const std::optional<Objective> mean = stats.mean();
  ASSERT_TRUE(mean);
  EXPECT_EQ(mean->vehicles, 9.5);
  EXPECT_DOUBLE_EQ(mean->distance, (830.0 + 905.0 + 828.5 + 900.0) / 4);
  // The failed run's time counts: it was spent.
  ASSERT_TRUE(stats.mean_runtime());
  EXPECT_DOUBLE_EQ(*stats.mean_runtime(), 20.0 / 5);
}

// A record without a time (one written by hand, say) neither counts as 0 s nor hides the others.
TEST(InstanceStats, MeanRuntimeIsOverTheRunsWithATimeAndNoneWithoutOne) {
  struct Case {
    const char* what;
    std::vector<std::optional<double>> runtimes;
    std::optional<double> mean;
  };
  const Case cases[] = {
      {"no run", {}, std::nullopt},
      {"untimed", {std::nullopt, std::nullopt}, std::nullopt},
      {"mixed", {3.0, std::nullopt, 5.0}, 4.0},
      {"timed", {0.0}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstanceStats stats;
    for (const std::optional<double>& runtime : c.runtimes) {
      RunRecord record = run("b", "x", 10, 830.0);
      record.runtime_s = runtime;
      add_run(stats, record);
    }
    EXPECT_EQ(stats.mean_runtime(), c.mean);
  }
}

// CPU time over the runs that have it, whatever their outcome; over time by the field, or, in a
// record from before it, by the rule on the record's own time and limit.
TEST(InstanceStats, MeanCpuTimeAndTheRunsOverTheirTimeLimit) {
  const auto measured = [](RunRecord record, std::optional<double> cpu_s,
                           std::optional<bool> over_time) {
    record.time_limit = 10;
    if (cpu_s) {
      record.cpu_user_s = *cpu_s * 0.75;
      record.cpu_system_s = *cpu_s * 0.25;
    }
    record.over_time = over_time;
    return record;
  };
  InstanceStats stats;
  EXPECT_EQ(stats.mean_cpu(), std::nullopt);
  add_run(stats, measured(run("b", "x", 10, 830.0, 2.0), 2.0, false));
  add_run(stats, measured(run("b", "x", std::nullopt, std::nullopt, 12.0, "e"), 4.0, true));
  // The field, not the rule: a record says what was measured when it was written.
  add_run(stats, measured(run("b", "x", 10, 830.0, 13.0), std::nullopt, false));
  add_run(stats, measured(run("b", "x", 10, 830.0, 1.0), std::nullopt, true));
  // Without the field: 11.6 s is over 10 s + 5% + 1 s, 11.5 s is not.
  add_run(stats, measured(run("b", "x", 10, 830.0, 11.6), std::nullopt, std::nullopt));
  add_run(stats, measured(run("b", "x", 10, 830.0, 11.5), std::nullopt, std::nullopt));
  RunRecord untimed = measured(run("b", "x", 10, 830.0), std::nullopt, std::nullopt);
  untimed.runtime_s.reset();
  add_run(stats, untimed);
  EXPECT_EQ(stats.cpu_timed, 2u);
  EXPECT_EQ(stats.mean_cpu(), 3.0);
  EXPECT_EQ(stats.over_time, 3u);
}

TEST(InstanceStats, RanksANanDistanceLastAndKeepsTheBetterBks) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  InstanceStats stats;
  RunRecord first = run("b", "lc101", 10, nan);
  first.bks_vehicles = 10;
  first.bks_distance = 828.94;
  add_run(stats, first);
  RunRecord second = run("b", "lc101", 10, 1000.0);
  second.bks_vehicles = 9;  // a later table with a better record
  second.bks_distance = 900.0;
  add_run(stats, second);
  EXPECT_EQ(stats.best->distance, 1000.0);
  EXPECT_TRUE(std::isnan(stats.worst->distance));
  EXPECT_EQ(stats.bks->vehicles, 9);
  EXPECT_TRUE(std::isnan(stats.mean()->distance));
  EXPECT_FALSE(stats.successes == 0);
}

TEST(InstanceStats, WithoutSuccessHasNoResult) {
  InstanceStats stats;
  add_run(stats, run("b", "lc101", std::nullopt, std::nullopt, 1.0, "timed out"));
  EXPECT_EQ(stats.runs, 1u);
  EXPECT_EQ(stats.successes, 0u);
  EXPECT_FALSE(stats.best);
  EXPECT_FALSE(stats.mean());
}

// How many runs of lc101 count, for journals read in the given order.
std::uint64_t counted_runs(const std::vector<std::string>& selection,
                           const std::vector<RunRecord>& records) {
  RunPool pool;
  pool.selection = selection_of(selection);
  for (const RunRecord& record : records) {
    pool_run(pool, record);
  }
  const InstanceTable instances = pooled_instances(pool);
  const auto found = instances.find("lc101");
  return found == instances.end() ? 0 : found->second.runs;
}

std::uint64_t streamed_runs(const std::vector<std::string>& selection,
                            const std::vector<RunRecord>& records) {
  RunStream stream;
  stream.selection = selection_of(selection);
  std::uint64_t taken = 0;
  for (const RunRecord& record : records) {
    taken += take_run(stream, record) ? 1 : 0;
  }
  return taken + leftover_copies(stream).size();
}

TEST(RunPool, CountsEachRunOnceThoughResumedBenchmarksCopyIt) {
  const RunRecord original = run("b0", "lc101", 10, 830.0);
  const RunRecord copy = copy_of(original, "b1");
  const RunRecord copy_again = copy_of(original, "b2");  // b2 resumed b1, which had copied it
  RunRecord other_seed = copy_of(original, "b2");
  other_seed.seed = 2;
  struct Case {
    const char* label;
    std::vector<std::string> selection;
    std::vector<RunRecord> records;
    std::uint64_t runs;
  };
  const Case cases[] = {
      {"every benchmark: the original only", {}, {original, copy}, 1},
      {"the copy read before the original", {}, {copy, original}, 1},
      {"both selected", {"b0", "b1"}, {original, copy}, 1},
      {"the copy's benchmark alone", {"b1"}, {original, copy}, 1},
      {"the original's benchmark alone", {"b0"}, {original, copy}, 1},
      {"the original selected but not in the files", {"b0", "b1"}, {copy}, 1},
      {"two copies of one run, original absent", {}, {copy, copy_again}, 1},
      {"two copies of one run, original read last", {}, {copy, copy_again, original}, 1},
      {"copies of two runs", {}, {copy, other_seed}, 2},
      {"a benchmark not selected", {"b9"}, {original}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(counted_runs(c.selection, c.records), c.runs);
    EXPECT_EQ(streamed_runs(c.selection, c.records), c.runs);
  }
}

TEST(RunStream, HandsOnCopiesAtOnceUnlessTheirOriginalMayStillCome) {
  const RunRecord original = run("b0", "lc101", 10, 830.0);
  const RunRecord copy = copy_of(original, "b1");
  RunStream only_copies;
  only_copies.selection = selection_of({"b1"});
  EXPECT_TRUE(take_run(only_copies, copy));  // b0 is not selected: the copy is the run
  RunStream every;
  EXPECT_FALSE(take_run(every, copy));
  EXPECT_EQ(every.waiting.size(), 1u);
  EXPECT_EQ(leftover_copies(every).size(), 1u);
  EXPECT_TRUE(take_run(every, original));
  EXPECT_TRUE(leftover_copies(every).empty());
}

BenchmarkRecord benchmark(const std::string& id, std::optional<std::string> label) {
  BenchmarkRecord record;
  record.id = id;
  record.label = std::move(label);
  return record;
}

TEST(Selection, ALabelSelectsEveryBenchmarkThatCarriesIt) {
  // b1 and b3 carry "base", b2 "new", b4 none; b5 has no benchmark record at all.
  const BenchmarkRecord records[] = {benchmark("b1", "base"), benchmark("b2", "new"),
                                     benchmark("b3", "base"), benchmark("b4", std::nullopt)};
  struct Case {
    const char* label;
    std::vector<std::string> words;
    std::vector<std::string> selected;  // of b1 ... b5
    std::set<std::string> found;
  };
  const Case cases[] = {
      {"a label", {"base"}, {"b1", "b3"}, {"base"}},
      {"two labels", {"base", "new"}, {"b1", "b2", "b3"}, {"base", "new"}},
      {"a label and an id", {"new", "b4"}, {"b2", "b4"}, {"new", "b4"}},
      {"the id of a labelled benchmark", {"b3"}, {"b3"}, {"b3"}},
      {"an id known only from its runs", {"b5"}, {"b5"}, {"b5"}},
      {"a label nobody carries", {"other"}, {}, {}},
      {"every benchmark", {}, {"b1", "b2", "b3", "b4", "b5"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Selection selection = selection_of(c.words);
    for (const BenchmarkRecord& record : records) {
      note_benchmark(selection, record);
    }
    std::vector<std::string> selected;
    for (const std::string id : {"b1", "b2", "b3", "b4", "b5"}) {
      RunRecord one = run(id, "lc101", 10, 830.0);
      if (note_run(selection, one)) {
        selected.push_back(id);
      }
    }
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(selection.found, c.found);
    EXPECT_EQ(selection.run_records, c.selected.size());
  }
}

// A run of 10 s against a BKS of 10 vehicles and 100 long, with the given trajectory.
RunRecord traced(std::vector<TrajectoryPoint> trajectory, std::optional<std::string> check = {}) {
  RunRecord record = run("b", "x", trajectory.back().vehicles, trajectory.back().distance);
  record.time_limit = 10;
  record.bks_vehicles = 10;
  record.bks_distance = 100.0;
  record.trajectory = std::move(trajectory);
  record.check = std::move(check);
  return record;
}

TEST(InstanceStats, MeansThePrimalIntegralsAndTheGapOverTime) {
  InstanceStats stats;
  // The cap until t = 5, then nothing: PI 5; each cell of the first half holds 10.
  add_run(stats, traced({{5, 10, 100}}, "ok"));
  // The cap until 2.525 s, 5% until 7.5, then 1%: PI 2.525 + 2.4875 + 0.25 = 5.2625.
  add_run(stats, traced({{2.525, 10, 105}, {7.5, 10, 101}}));
  // Failed its check: a failed run has no primal integral, but is counted.
  RunRecord failed = traced({{0, 10, 100}}, "task 3 is in no route");
  failed.error = "solution check failed: task 3 is in no route";
  add_run(stats, failed);
  EXPECT_EQ(stats.pi_runs, 2u);
  EXPECT_DOUBLE_EQ(*stats.mean_pi(), (5.0 + 5.2625) / 2);
  EXPECT_EQ(stats.check_failures, 1u);
  ASSERT_EQ(stats.gap_cells.size(), kConvergenceCells);
  // Cell 50 covers x from 0.25 to 0.255: the second run's cap for its first half, 5% after.
  EXPECT_NEAR(stats.gap_cells[0], 20.0, 1e-9);
  EXPECT_NEAR(stats.gap_cells[50], 10.0 + 7.5, 1e-9);
  EXPECT_NEAR(stats.gap_cells[99], 10.0 + 5.0, 1e-9);
  EXPECT_NEAR(stats.gap_cells[100], 5.0, 1e-9);
  EXPECT_NEAR(stats.gap_cells[199], 1.0, 1e-9);
  double area = 0.0;
  for (const double cell : stats.gap_cells) {
    area += cell / static_cast<double>(kConvergenceCells);
  }
  EXPECT_NEAR(area, stats.pi_sum, 1e-9) << "the cells hold the same integral";
  EXPECT_EQ(InstanceStats{}.mean_pi(), std::nullopt);
}

TEST(MergeStats, GivesWhatAddingTheRunsToOneTableGives) {
  RunRecord measured = run("b", "x", 10, 830.0, 1.0);
  measured.cpu_user_s = 0.5;
  measured.cpu_system_s = 0.25;
  measured.over_time = true;
  const std::vector<RunRecord> first = {measured, run("b", "x", 11, 800.0),
                                        traced({{5, 10, 100}}, "ok")};
  measured.cpu_user_s = 2.0;
  const std::vector<RunRecord> second = {run("b", "x", 9, 950.0, 5.0), measured,
                                         run("b", "x", std::nullopt, std::nullopt, 2.0, "e"),
                                         traced({{2, 11, 100}}, "no routes printed")};
  InstanceStats one;
  InstanceStats into;
  InstanceStats from;
  for (const RunRecord& r : first) {
    add_run(one, r);
    add_run(into, r);
  }
  for (const RunRecord& r : second) {
    add_run(one, r);
    add_run(from, r);
  }
  merge_stats(into, from);
  EXPECT_EQ(into.runs, one.runs);
  EXPECT_EQ(into.successes, one.successes);
  EXPECT_EQ(into.best->vehicles, one.best->vehicles);
  EXPECT_EQ(into.worst->vehicles, one.worst->vehicles);
  EXPECT_EQ(into.mean()->distance, one.mean()->distance);
  EXPECT_EQ(into.mean_runtime(), one.mean_runtime());
  EXPECT_EQ(into.mean_cpu(), one.mean_cpu());
  EXPECT_EQ(into.cpu_timed, 2u);
  EXPECT_EQ(into.over_time, one.over_time);
  // The two that say so, and the two longer than 1 s: over a time limit of 0 s.
  EXPECT_EQ(into.over_time, 4u);
  EXPECT_EQ(into.mean_pi(), one.mean_pi());
  EXPECT_EQ(into.gap_cells, one.gap_cells);
  EXPECT_EQ(into.check_failures, one.check_failures);
  EXPECT_EQ(into, one);
}

// Split anywhere, an empty side included, the two merged are the one table, field by field.
// The runs give every field a value that the order of adding could change: the name's
// spelling, a better BKS later on, a best and a worst on either side of the split.
TEST(MergeStats, GivesTheOneTableWhereverTheRunsAreSplit) {
  RunRecord measured = run("b", "x", 10, 830.0, 1.5);
  measured.name = "X";
  measured.cpu_user_s = 0.5;
  measured.cpu_system_s = 0.25;
  measured.over_time = true;
  RunRecord better_bks = traced({{2, 10, 99}}, "no routes printed");
  better_bks.bks_vehicles = 9;
  RunRecord untimed = run("b", "x", 12, 700.0);
  untimed.runtime_s.reset();
  const std::vector<RunRecord> runs = {
      measured,
      traced({{5, 10, 100}}, "ok"),
      run("b", "x", 9, 950.0, 5.0),
      better_bks,
      untimed,
      run("b", "x", std::nullopt, std::nullopt, 2.0, "e"),
      traced({{1, 11, 120}, {4, 10, 102}}),
  };
  InstanceStats one;
  for (const RunRecord& r : runs) {
    add_run(one, r);
  }
  for (std::size_t split = 0; split <= runs.size(); ++split) {
    SCOPED_TRACE(split);
    InstanceStats into;
    InstanceStats from;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      add_run(i < split ? into : from, runs[i]);
    }
    merge_stats(into, from);
    EXPECT_EQ(into, one);
    EXPECT_EQ(into.name, "X");
  }
}

}  // namespace
}  // namespace sorvik
