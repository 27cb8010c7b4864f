#pragma once

// The sides a summary keeps apart: the benchmarks of one solver at one time limit. A solver is
// a benchmark's label where it has one (the configurations of a wrapper share its file), else
// its solver file by hash, so that the results of two solvers are never pooled into one best.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/journal.h"
#include "report/pooled_runs.h"
#include "report/summary.h"

namespace sorvik {

// What a report keeps of a benchmark record: what names the benchmark and its solver.
struct BenchmarkFacts {
  std::optional<std::string> label;
  std::optional<SolverFile> solver;
};

// The facts of every benchmark record read, by id.
using BenchmarkFactsById = std::map<std::string, BenchmarkFacts>;

void note_facts(BenchmarkFactsById& facts, const BenchmarkRecord& record);

// A benchmark's label; none without one, or without its record.
std::optional<std::string> benchmark_label(const BenchmarkFactsById& facts, const std::string& id);

// How tables and headings name a benchmark: its label, else its id.
std::string benchmark_name(const BenchmarkFactsById& facts, const std::string& id);

// "98ca9827e60d": the first 12 hex digits of a hash, enough to tell solver files apart.
std::string short_hash(const std::string& sha256);

// "/p/target/release/dravon (98ca9827e60d)", "/p/solver (not hashed)"; "-" for none.
std::string solver_text(const std::optional<SolverFile>& solver);

struct SideKey {
  bool labelled = false;
  std::string solver;  // the label; else the solver's hash, or its path when it has none
  std::uint64_t time_limit = 0;

  auto operator<=>(const SideKey&) const = default;
};

struct Side {
  SideKey key;
  std::string name;  // the label, or the solver as solver_text() names it
  RunPool pool;      // every benchmark of the side, each run counted once
};

// Runs handed to the side of their benchmark as they are read. With `pooled`, every run goes to
// one side, as one pool of all the benchmarks.
struct SideSplit {
  bool pooled = false;
  BenchmarkFactsById benchmarks;
  std::map<SideKey, std::size_t> index;  // into `sides`
  std::vector<Side> sides;               // in the order first met
  // The side of each benchmark whose runs were placed, so that a run costs one look-up, and
  // none for a run of the same benchmark as the run before.
  std::map<std::string, std::size_t> side_of_benchmark;
  std::optional<std::pair<std::string, std::size_t>> last_side;
};

// The record of a selected benchmark; its runs follow.
void split_benchmark(SideSplit& split, const BenchmarkRecord& record);
// A run of a selected benchmark. A benchmark whose record was not read is known by what its
// runs say: their solver hash and time limit, and no label.
void split_run(SideSplit& split, const RunRecord& run);

// "baseline, 3 s per run": what a side is, as the heading of its part of a report.
std::string side_heading(const Side& side);

// The summary of one side, under its heading (none for the pooled view).
struct SummaryPart {
  SummaryPart(std::string heading, InstanceTable instances, std::uint64_t benchmarks);
  // The summary points into `instances`, whose elements stay where they are when the part is
  // moved; a copy's summary would point into the original.
  SummaryPart(const SummaryPart&) = delete;
  SummaryPart& operator=(const SummaryPart&) = delete;
  SummaryPart(SummaryPart&&) = default;
  SummaryPart& operator=(SummaryPart&&) = default;

  std::string heading;
  InstanceTable instances;
  Summary summary;  // of `instances`
  std::uint64_t benchmarks = 0;
};

// The part of every side, in the split's order.
std::vector<SummaryPart> summarise_sides(const SideSplit& split);

// Each part's heading, then its two tables and its count line.
std::vector<Paragraph> summary_part_paragraphs(const std::vector<SummaryPart>& parts);

}  // namespace sorvik
