/*
 * Checks how benchmarks and runs are sorted into the sides of a comparison and how each side is
 * summarised. Benchmark records and runs go into a SideSplit through split_benchmark and
 * split_run, and summarise_sides then gives one SummaryPart for each side. Other tests cover the
 * pointers a SummaryPart keeps into its own instances and the text that names a solver or a
 * benchmark.
 */
#include "report/sides.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace sorvik {
namespace {

// The solver's path comes from the first character of its hash, so kHashA gives /p/a and headings
// are easy to tell apart.
BenchmarkRecord benchmark(const std::string& id, std::optional<std::string> label,
                          const std::string& solver_hash, std::uint64_t time_limit) {
  BenchmarkRecord record;
  record.id = id;
  record.label = std::move(label);
  record.solver = SolverFile{"/p/" + solver_hash.substr(0, 1), 1, solver_hash};
  record.time_limit = time_limit;
  return record;
}

// Every run has 10 vehicles, so distance alone decides which is best. The solver's hash is set
// only where a test passes one.
RunRecord run(const std::string& benchmark, const std::string& name, double distance,
              std::uint64_t time_limit = 60, std::optional<std::string> hash = std::nullopt) {
  RunRecord record;
  record.benchmark = benchmark;
  record.name = name;
  record.key = name;
  record.vehicles = 10;
  record.distance = distance;
  record.runtime_s = 1.0;
  record.time_limit = time_limit;
  record.solver_sha256 = std::move(hash);
  return record;
}

// The best distance of lc101 on each side, under the side's heading.
std::vector<std::pair<std::string, double>> best_per_side(const SideSplit& split) {
  std::vector<std::pair<std::string, double>> best;
  for (const SummaryPart& part : summarise_sides(split)) {
    // Needs a successful lc101 run on every side: at() throws without the instance, and `best` is
    // dereferenced unchecked.
    best.emplace_back(part.heading, part.instances.at("lc101").best->distance);
  }
  return best;
}

// 64 characters, the length of a SHA-256 in hex. The parentheses matter: braces would make a
// string of the two characters 64 and 'a'.
const std::string kHashA(64, 'a');
const std::string kHashB(64, 'b');

TEST(SideSplit, KeepsSolversLabelsAndTimeLimitsApart) {
  SideSplit split;
  // Two solvers, the same solver at another time limit, and one file under two labels.
  for (const BenchmarkRecord& record :
       {benchmark("a1", std::nullopt, kHashA, 60), benchmark("b1", std::nullopt, kHashB, 60),
        benchmark("a2", std::nullopt, kHashA, 60), benchmark("a3", std::nullopt, kHashA, 30),
        benchmark("w1", "fast", kHashA, 60), benchmark("w2", "slow", kHashA, 60)}) {
    split_benchmark(split, record);
  }
  for (const RunRecord& record :
       {run("a1", "lc101", 900.0), run("b1", "lc101", 800.0), run("a2", "lc101", 850.0),
        run("a3", "lc101", 700.0, 30), run("w1", "lc101", 990.0), run("w2", "lc101", 995.0),
        // A benchmark whose record was lost goes by its runs' hash: a's side.
        run("lost", "lc101", 840.0, 60, kHashA)}) {
    split_run(split, record);
  }
  // Sides come in the order in which they were first seen. The first one's best is the least of
  // 900, 850 and 840; the 700 of a3 stays out because its limit is 30 s. w1 and w2 share a's hash
  // and limit, yet their labels keep them apart from a and from each other.
  EXPECT_EQ(best_per_side(split), (std::vector<std::pair<std::string, double>>{
                                      {"/p/a (aaaaaaaaaaaa), 60 s per run", 840.0},
                                      {"/p/b (bbbbbbbbbbbb), 60 s per run", 800.0},
                                      {"/p/a (aaaaaaaaaaaa), 30 s per run", 700.0},
                                      {"fast, 60 s per run", 990.0},
                                      {"slow, 60 s per run", 995.0},
                                  }));
  const std::vector<SummaryPart> parts = summarise_sides(split);
  EXPECT_EQ(parts[0].benchmarks, 3u);  // a1, a2 and the lost one
  EXPECT_EQ(parts[0].instances.at("lc101").runs, 3u);

  SideSplit pooled;
  // Set before anything is split: all runs then share one side with an empty heading, whatever
  // their solver or time limit.
  pooled.pooled = true;
  split_benchmark(pooled, benchmark("a1", std::nullopt, kHashA, 60));
  split_run(pooled, run("a1", "lc101", 900.0));
  split_run(pooled, run("b1", "lc101", 800.0, 30, kHashB));
  EXPECT_EQ(best_per_side(pooled), (std::vector<std::pair<std::string, double>>{{"", 800.0}}));
  // b1 has no benchmark record here, but its run is enough for it to be counted.
  EXPECT_EQ(summarise_sides(pooled)[0].benchmarks, 2u);
}

TEST(SideSplit, CountsAResumedRunOnceWithinItsSide) {
  SideSplit split;
  split_benchmark(split, benchmark("b0", "x", kHashA, 60));
  split_benchmark(split, benchmark("b1", "x", kHashA, 60));
  const RunRecord original = run("b0", "lc101", 900.0);
  // Differs from the original only in its benchmark and the resumed fields. Both benchmarks have
  // the same label and limit, so the two runs meet on one side, where they must count as one.
  RunRecord copy = original;
  copy.benchmark = "b1";
  copy.resumed = true;
  copy.resumed_from = "b0";
  split_run(split, original);
  split_run(split, copy);
  ASSERT_EQ(split.sides.size(), 1u);
  EXPECT_EQ(summarise_sides(split)[0].instances.at("lc101").runs, 1u);
}

static_assert(!std::is_copy_constructible_v<SummaryPart> && !std::is_copy_assignable_v<SummaryPart>,
              "a copy's summary would point into the original's instances");

// Moved, by construction or assignment, a part's summary still points into its own instances.
TEST(SummaryPart, SummarisesItsInstancesAndKeepsPointingIntoThemWhenMoved) {
  InstanceTable instances;
  for (const char* name : {"lc101", "lc102"}) {
    add_run(instances[name], run("a1", name, 900.0));
  }
  // An ASSERT in a lambda leaves only the lambda. It still guards the loop, which would otherwise
  // pass on an empty summary without comparing a pointer.
  const auto points_into_itself = [](const SummaryPart& part) {
    ASSERT_EQ(part.summary.instances.size(), part.instances.size());
    for (const InstanceSummary& row : part.summary.instances) {
      EXPECT_EQ(row.stats, &part.instances.at(row.key)) << row.key;
    }
  };
  SummaryPart made("a, 60 s per run", instances, 1);
  points_into_itself(made);
  SummaryPart moved(std::move(made));
  points_into_itself(moved);
  // Starts with no heading and no instances, so what is checked after the assignment must have
  // come with the move.
  SummaryPart assigned("", {}, 0);
  assigned = std::move(moved);
  points_into_itself(assigned);
  EXPECT_EQ(assigned.heading, "a, 60 s per run");
  EXPECT_EQ(assigned.summary.runs, 2u);
}

TEST(SolverText, NamesThePathAndTheStartOfTheHash) {
  // The hash is cut to its first 12 characters; a solver without one says so instead.
  EXPECT_EQ(solver_text(SolverFile{"/p/dravon", 5, "98ca9827e60dce8b9cfb"}),
            "/p/dravon (98ca9827e60d)");
  EXPECT_EQ(solver_text(SolverFile{"/p/gone", std::nullopt, std::nullopt}), "/p/gone (not hashed)");
  EXPECT_EQ(solver_text(std::nullopt), "-");
  BenchmarkFactsById facts;
  note_facts(facts, benchmark("b1", "tuned", kHashA, 60));
  note_facts(facts, benchmark("b2", std::nullopt, kHashA, 60));
  // A label wins over the id, and an id without a label or without any facts stands for itself.
  EXPECT_EQ(benchmark_name(facts, "b1"), "tuned");
  EXPECT_EQ(benchmark_name(facts, "b2"), "b2");
  EXPECT_EQ(benchmark_name(facts, "b3"), "b3");
}

}  // namespace
}  // namespace sorvik
