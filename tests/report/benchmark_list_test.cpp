/*
 * Builds a list of benchmarks from hand-made records and compares the finished text table with a
 * literal, character by character. Start, run and end records go into one shared list and meet
 * there by their benchmark id, so the ids given to the helpers must match exactly. The cases
 * differ in which records a benchmark has: a normal end, no end, an end by signal, and a run
 * without a start record.
 */
#include "report/benchmark_list.h"

#include <gtest/gtest.h>

#include <string>

namespace sorvik {
namespace {

BenchmarkRecord benchmark(const std::string& id, std::optional<std::string> label) {
  BenchmarkRecord record;
  record.id = id;
  record.label = std::move(label);
  record.started = "2027-01-02T16:21:39.092Z";
  record.host = "vm";
  // The table shows the first 12 characters of this digest, 98ca9827e60d, after the path.
  record.solver = SolverFile{"/p/dravon", 5, "98ca9827e60dce8b9cfb6126f2148f2a"};
  record.time_limit = 3;
  record.seed = 1;
  // The planned number, which the table puts after the slash: two, one and no recorded runs give
  // 2/2, 1/2 and 0/2, and a lost record gives 1/?.
  record.runs = 2;
  return record;
}

RunRecord run(const std::string& benchmark) {
  RunRecord record;
  record.benchmark = benchmark;
  record.key = "lc101";
  return record;
}

TEST(BenchmarkList, SaysOfEachBenchmarkHowFarItGotAndHowItEnded) {
  BenchmarkList list;
  list_benchmark(list, benchmark("2027-01-02T16:21:39.092Z/vm/1", "base"));
  list_run(list, run("2027-01-02T16:21:39.092Z/vm/1"));
  list_run(list, run("2027-01-02T16:21:39.092Z/vm/1"));
  list_end(list, EndRecord{"2027-01-02T16:21:39.092Z/vm/1", "x", 0, std::nullopt, std::nullopt});
  // Killed after one run: no end record.
  list_benchmark(list, benchmark("2027-01-02T16:21:39.092Z/vm/2", std::nullopt));
  list_run(list, run("2027-01-02T16:21:39.092Z/vm/2"));
  // Stopped by a signal.
  list_benchmark(list, benchmark("2027-01-02T16:21:39.092Z/vm/3", "new"));
  list_end(list, EndRecord{"2027-01-02T16:21:39.092Z/vm/3", "x", 130, "SIGINT", std::nullopt});
  // Known only from a run: its record was lost.
  list_run(list, run("lost"));
  // Columns are padded to their widest cell, so a longer value in one row moves the borders of all
  // rows.
  EXPECT_EQ(text_table(benchmark_table(list), false),
            "Benchmark                     | Label | Started                  | Host | Solver     "
            "              | Time limit | Seed | Runs | Ended                          \n"
            "------------------------------+-------+--------------------------+------+------------"
            "--------------+------------+------+------+--------------------------------\n"
            "2027-01-02T16:21:39.092Z/vm/1 | base  | 2027-01-02T16:21:39.092Z | vm   | /p/dravon "
            "(98ca9827e60d) | 3 s        | 1    | 2/2  | exit 0                         \n"
            "2027-01-02T16:21:39.092Z/vm/2 | -     | 2027-01-02T16:21:39.092Z | vm   | /p/dravon "
            "(98ca9827e60d) | 3 s        | 1    | 1/2  | no end record                  \n"
            "2027-01-02T16:21:39.092Z/vm/3 | new   | 2027-01-02T16:21:39.092Z | vm   | /p/dravon "
            "(98ca9827e60d) | 3 s        | 1    | 0/2  | exit 130, interrupted by SIGINT\n"
            "lost                          | -     | -                        | -    | -          "
            "              | -          | -    | 1/?  | no end record                  \n");
}

}  // namespace
}  // namespace sorvik
