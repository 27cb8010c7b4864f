/*
 * Folds runs one at a time into sums and extremes per instance, and keeps a resumed copy from
 * counting beside its original. Each run first passes note_run, which rejects benchmarks outside
 * the selection and enters the others in `present`, the set consulted to decide about copies. From
 * there two paths share the rule: pool_run gathers statistics that pooled_instances joins, while
 * take_run hands runs on at once and leaves doubtful copies to leftover_copies. Both closing
 * functions give the final answer only after the last record.
 */
#include "report/pooled_runs.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/primal_integral.h"

namespace sorvik {

namespace {

// What resuming matches a run on, so that two copies of one run are known as one.
std::uint64_t run_identity(const RunRecord& run) {
  // The separators keep neighbouring fields apart: without them key "a1" with seed 2 and key "a"
  // with seed 12 would both begin "a12". A hash the record lacks gets a character of its own, so
  // it differs from one that is present but empty.
  std::string text = run.key + '\x1f' + std::to_string(run.seed) + '\x1f' +
                     std::to_string(run.time_limit) + '\x1f' + run.initial_method;
  for (const std::optional<std::string>* hash : {&run.solver_sha256, &run.instance_sha256}) {
    text += '\x1f';
    text += hash->has_value() ? **hash : std::string("\x1e");
  }
  return std::hash<std::string>{}(text);
}

bool is_copy(const RunRecord& run) {
  return run.resumed && run.resumed_from.has_value();
}

// A benchmark of the selection was read: the word that named it, if one did, is found.
void note_present(Selection& selection, const std::string& benchmark) {
  if (benchmark == selection.last_present) {
    return;
  }
  selection.last_present = benchmark;
  selection.present.insert(benchmark);
  if (selection.wanted.count(benchmark) > 0) {
    selection.found.insert(benchmark);
  }
}

// Adds to each cell the mean of the step function over it: the steps (x, g) of
// primal_gap_steps, each holding until the next, the last until x = 1.
void add_gap_steps(std::vector<double>& cells, const GapSteps& steps) {
  cells.resize(kConvergenceCells, 0.0);
  const auto count = static_cast<double>(kConvergenceCells);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const double from = steps[i].first;
    const double to = i + 1 < steps.size() ? steps[i + 1].first : 1.0;
    // A step that begins at x = 1 would index cell 200, one past the end, so it is held to cell
    // 199, where its overlap is zero.
    const auto first = std::min(static_cast<std::size_t>(from * count), kConvergenceCells - 1);
    for (std::size_t cell = first; cell < kConvergenceCells; ++cell) {
      const double cell_from = static_cast<double>(cell) / count;
      const double cell_to = static_cast<double>(cell + 1) / count;
      if (cell_from >= to) {
        break;
      }
      const double overlap = std::min(to, cell_to) - std::max(from, cell_from);
      // Overlap times the cell count is the share of the cell that the step covers. With 200
      // cells, a step of gap g from 0 to 0.0075 covers cell 0 whole (0.005 * 200 = 1, adds g) and
      // half of cell 1 (0.0025 * 200 = 0.5, adds g / 2).
      cells[cell] += steps[i].second * std::max(0.0, overlap) * count;
    }
  }
}

void add_primal_integral(InstanceStats& stats, const RunRecord& run) {
  const std::optional<GapSteps> steps = run_gap_steps(run);
  if (!steps) {
    return;
  }
  ++stats.pi_runs;
  stats.pi_sum += integral_of(*steps);
  add_gap_steps(stats.gap_cells, *steps);
}

}  // namespace

std::optional<Objective> InstanceStats::mean() const {
  if (scored == 0) {
    return std::nullopt;
  }
  const auto count = static_cast<double>(scored);
  return Objective{vehicle_sum / count, distance_sum / count};
}

std::optional<double> InstanceStats::mean_runtime() const {
  if (timed == 0) {
    return std::nullopt;
  }
  return runtime_sum / static_cast<double>(timed);
}

std::optional<double> InstanceStats::mean_cpu() const {
  if (cpu_timed == 0) {
    return std::nullopt;
  }
  return cpu_sum / static_cast<double>(cpu_timed);
}

std::optional<double> InstanceStats::mean_pi() const {
  if (pi_runs == 0) {
    return std::nullopt;
  }
  return pi_sum / static_cast<double>(pi_runs);
}

// The order matters: what a failed run can have too (time, CPU, overrun, BKS, check, primal
// integral) is added before the return on an error, and only the success count and the objective
// come after it.
void add_run(InstanceStats& stats, const RunRecord& run) {
  if (stats.runs == 0) {
    stats.name = run.name;
  }
  ++stats.runs;
  if (run.runtime_s) {
    stats.runtime_sum += *run.runtime_s;
    ++stats.timed;
  }
  if (run.cpu_user_s && run.cpu_system_s) {
    stats.cpu_sum += *run.cpu_user_s + *run.cpu_system_s;
    ++stats.cpu_timed;
  }
  // A record from before the field is judged by the same rule, from its own time and limit.
  if (run.over_time.value_or(run.runtime_s && is_over_time(*run.runtime_s, run.time_limit))) {
    ++stats.over_time;
  }
  if (run.bks_vehicles && run.bks_distance) {
    const Objective bks{static_cast<double>(*run.bks_vehicles), *run.bks_distance};
    if (!stats.bks || ranks_before(bks, *stats.bks)) {
      stats.bks = bks;
    }
  }
  if (run.check && *run.check != kCheckOk) {
    ++stats.check_failures;
  }
  add_primal_integral(stats, run);
  if (run.error) {
    return;
  }
  ++stats.successes;
  // A success lacking either number stays in `successes` but not in `scored`, the divisor of
  // mean().
  if (!run.vehicles || !run.distance) {
    return;
  }
  const Objective objective{static_cast<double>(*run.vehicles), *run.distance};
  ++stats.scored;
  stats.vehicle_sum += objective.vehicles;
  stats.distance_sum += objective.distance;
  if (!stats.best || ranks_before(objective, *stats.best)) {
    stats.best = objective;
  }
  if (!stats.worst || ranks_before(*stats.worst, objective)) {
    stats.worst = objective;
  }
}

// A field added to InstanceStats and add_run needs its rule here too, or copies joined by
// pooled_instances would lose it. Counts and sums add up; best, worst and BKS are chosen by the
// comparisons add_run uses.
void merge_stats(InstanceStats& into, const InstanceStats& from) {
  if (from.runs == 0) {
    return;
  }
  if (into.runs == 0) {
    into.name = from.name;
  }
  into.runs += from.runs;
  into.successes += from.successes;
  into.scored += from.scored;
  into.vehicle_sum += from.vehicle_sum;
  into.distance_sum += from.distance_sum;
  into.runtime_sum += from.runtime_sum;
  into.timed += from.timed;
  into.cpu_sum += from.cpu_sum;
  into.cpu_timed += from.cpu_timed;
  into.over_time += from.over_time;
  into.pi_runs += from.pi_runs;
  into.pi_sum += from.pi_sum;
  into.check_failures += from.check_failures;
  if (!from.gap_cells.empty()) {
    into.gap_cells.resize(kConvergenceCells, 0.0);
    for (std::size_t cell = 0; cell < kConvergenceCells; ++cell) {
      into.gap_cells[cell] += from.gap_cells[cell];
    }
  }
  if (from.best && (!into.best || ranks_before(*from.best, *into.best))) {
    into.best = from.best;
  }
  if (from.worst && (!into.worst || ranks_before(*into.worst, *from.worst))) {
    into.worst = from.worst;
  }
  if (from.bks && (!into.bks || ranks_before(*from.bks, *into.bks))) {
    into.bks = from.bks;
  }
}

Selection selection_of(const std::vector<std::string>& words) {
  Selection selection;
  selection.wanted.insert(words.begin(), words.end());
  return selection;
}

bool is_selected(const Selection& selection, const std::string& benchmark) {
  return selection.wanted.empty() || selection.wanted.count(benchmark) > 0 ||
         selection.chosen.count(benchmark) > 0;
}

void note_benchmark(Selection& selection, const BenchmarkRecord& record) {
  // A wanted label is resolved to an id here, and note_run looks only at the id, so this record
  // has to be read before its runs or they are turned away. `chosen` is filled before is_selected
  // is asked below.
  if (record.label && selection.wanted.count(*record.label) > 0) {
    selection.chosen.insert(record.id);
    selection.found.insert(*record.label);
  }
  if (is_selected(selection, record.id)) {
    note_present(selection, record.id);
  }
}

bool note_run(Selection& selection, const RunRecord& run) {
  if (!is_selected(selection, run.benchmark)) {
    return false;
  }
  ++selection.run_records;
  note_present(selection, run.benchmark);
  return true;
}

void pool_run(RunPool& pool, const RunRecord& run) {
  if (!note_run(pool.selection, run)) {
    return;
  }
  pool.time_limits.insert(run.time_limit);
  if (!is_copy(run)) {
    add_run(pool.direct[run.key], run);
    return;
  }
  if (pool.selection.present.count(*run.resumed_from) > 0) {
    return;  // the usual order: the original was read first, and nothing need wait
  }
  CopiedRuns& copies = pool.copies[*run.resumed_from];
  // insert reports whether the identity was new. If B and C both copied the same 10 runs of A, the
  // second 10 are dropped and the entry for A holds 10 runs, not 20.
  if (copies.identities.insert(run_identity(run)).second) {
    add_run(copies.instances[run.key], run);
  }
}

InstanceTable pooled_instances(const RunPool& pool) {
  InstanceTable instances = pool.direct;
  for (const auto& [original, copies] : pool.copies) {
    if (pool.selection.present.count(original) > 0) {
      continue;  // the original runs are in the pool themselves
    }
    for (const auto& [key, stats] : copies.instances) {
      merge_stats(instances[key], stats);
    }
  }
  return instances;
}

bool take_run(RunStream& stream, const RunRecord& run) {
  if (!note_run(stream.selection, run)) {
    return false;
  }
  if (!is_copy(run)) {
    return true;
  }
  const std::string& original = *run.resumed_from;
  if (stream.selection.present.count(original) > 0) {
    return false;
  }
  if (!stream.copied[original].insert(run_identity(run)).second) {
    return false;  // another benchmark's copy of the same run came first
  }
  // As far as is known here the original is not selected, so its own runs are not expected and the
  // copy goes out at once.
  if (!is_selected(stream.selection, original)) {
    return true;
  }
  stream.waiting.push_back(run);
  return false;
}

std::vector<RunRecord> leftover_copies(const RunStream& stream) {
  std::vector<RunRecord> leftovers;
  // Copies are tested again because their original may have arrived since they were put aside.
  // This belongs after the last take_run; `waiting` is not emptied, so a second call returns the
  // same runs.
  for (const RunRecord& run : stream.waiting) {
    if (stream.selection.present.count(*run.resumed_from) == 0) {
      leftovers.push_back(run);
    }
  }
  return leftovers;
}

}  // namespace sorvik
