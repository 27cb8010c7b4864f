#pragma once

// Runs pooled per instance as they stream in: counts, best, worst and sums, never the runs
// themselves, so that memory follows the number of instances and not of runs.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/journal.h"
#include "core/judgement.h"

namespace sorvik {

// Objective (core/judgement.h) has no comparison of its own, and InstanceStats's needs one: the
// same two numbers, exactly.
inline bool operator==(const Objective& a, const Objective& b) {
  return a.vehicles == b.vehicles && a.distance == b.distance;
}

struct InstanceStats {
  std::string name;  // as the first run of the instance spelled it
  std::uint64_t runs = 0;
  std::uint64_t successes = 0;  // runs without an error
  // Over the successful runs that reported both numbers.
  std::uint64_t scored = 0;
  std::optional<Objective> best;
  std::optional<Objective> worst;
  double vehicle_sum = 0.0;
  double distance_sum = 0.0;
  double runtime_sum = 0.0;  // over every run with a time: a failed run took its time too
  std::uint64_t timed = 0;   // the runs whose record has a time
  // The best known solution the runs were judged against; when runs disagree (the table
  // changed between benchmarks), the better record, as the harness keeps of two records.
  std::optional<Objective> bks;
  // CPU seconds, user and system, over the runs whose record has both.
  double cpu_sum = 0.0;
  std::uint64_t cpu_timed = 0;
  // The runs that overran their time limit (is_over_time, from the wall time where an older
  // record does not say).
  std::uint64_t over_time = 0;
  // Over the runs with a primal integral (core/primal_integral.h): its sum, and the sum of their
  // gaps g over the time limit, as the mean of g over each of kConvergenceCells equal cells of
  // x = t / T (empty while no run has one).
  std::uint64_t pi_runs = 0;
  double pi_sum = 0.0;
  std::vector<double> gap_cells;
  std::uint64_t check_failures = 0;  // runs whose solution failed its check

  std::optional<Objective> mean() const;
  // None without a run whose time is known (a record may lack it, as one written by hand).
  std::optional<double> mean_runtime() const;
  // None without a run whose CPU time is known.
  std::optional<double> mean_cpu() const;
  std::optional<double> mean_pi() const;

  // Every field, so that a test of merge_stats misses none.
  bool operator==(const InstanceStats&) const = default;
};

// The resolution of the convergence plot: enough for a page 780 points wide, and a few
// kilobytes per instance whatever the trajectories hold.
inline constexpr std::size_t kConvergenceCells = 200;

void add_run(InstanceStats& stats, const RunRecord& run);
// `from` as if its runs had been added after those of `into`.
void merge_stats(InstanceStats& into, const InstanceStats& from);

// By instance key, in byte order.
using InstanceTable = std::map<std::string, InstanceStats>;

// Which benchmarks a report is about, and what of them the journals have held so far. A
// benchmark is asked for by its id or by its label; a label asks for every benchmark that
// carries it, which is known only from their benchmark records, as they are read.
struct Selection {
  std::set<std::string> wanted;   // ids and labels asked for; empty: every benchmark
  std::set<std::string> chosen;   // ids of the benchmarks read whose label is wanted
  std::set<std::string> found;    // the words of `wanted` that named a benchmark read
  std::set<std::string> present;  // selected benchmarks with a record seen
  std::uint64_t run_records = 0;  // selected run records, copies included
  // The benchmark noted last, already in `present`: runs come benchmark by benchmark, and a
  // look-up in the set for each would cost more than reading the run.
  std::string last_present;
};

// A selection of the benchmarks that `words` name, ids or labels; every one for none.
Selection selection_of(const std::vector<std::string>& words);
bool is_selected(const Selection& selection, const std::string& benchmark);
// Notes a benchmark record: a benchmark selected by its label is chosen from now on.
void note_benchmark(Selection& selection, const BenchmarkRecord& record);
// Counts a run of a selected benchmark; whether it was one.
bool note_run(Selection& selection, const RunRecord& run);

// Resumed runs copied from one benchmark's runs.
struct CopiedRuns {
  InstanceTable instances;
  // Two later benchmarks may both copy one run (the second resumed the first, which had
  // resumed it in turn): a run is known by what resuming matched it on, hashed.
  std::unordered_set<std::uint64_t> identities;
};

// The runs of one set of benchmarks, each run counted once. A resumed run is a copy of a run of
// the benchmark it names in resumed_from: it counts only when that benchmark's own runs are not
// in the pool. Whether they are is known only at the end (the original may be read after the
// copy, or not at all), so copies wait apart, per original benchmark, pooled like the rest.
struct RunPool {
  Selection selection;  // the benchmarks pooled
  InstanceTable direct;
  std::map<std::string, CopiedRuns> copies;  // by the benchmark they were copied from
  // The time limits of the runs pooled (a copy has its original's), for a comparison to warn
  // when they were not alike.
  std::set<std::uint64_t> time_limits;
};

// Adds a run of a selected benchmark; other runs are ignored.
void pool_run(RunPool& pool, const RunRecord& run);
// The instances with every run that counts.
InstanceTable pooled_instances(const RunPool& pool);

// The same rule for runs handed on one by one as they are read (an export), rather than pooled.
// A copy whose original benchmark is selected but not yet read waits: in a journal the original
// comes first, so only files given out of order, or an original lost from the file, keep any.
struct RunStream {
  Selection selection;
  std::map<std::string, std::unordered_set<std::uint64_t>> copied;  // identities per original
  std::vector<RunRecord> waiting;
};

// Whether `run` is to be handed on now. A run that waits is kept in `waiting`.
bool take_run(RunStream& stream, const RunRecord& run);
// The waiting copies whose originals never came, in the order they were read.
std::vector<RunRecord> leftover_copies(const RunStream& stream);

}  // namespace sorvik
