/*
 * Builds each report by handing read_runs a visitor whose callbacks collect what the journals
 * hold, then rendering the collected state; only the export writes rows while reading. The
 * callbacks hold pools, splits and selections by reference, so these must outlive the reading. A
 * benchmark record is noted in the selection before anything asks whether that benchmark is
 * selected, since a label can only be matched through the record. A failed reading comes back as
 * an error, warnings go to the error stream, and the returned number is the exit status.
 */
#include "report/commands.h"

#include <map>
#include <ostream>
#include <set>
#include <utility>

#include "core/journal.h"
#include "report/benchmark_list.h"
#include "report/comparison.h"
#include "report/export.h"
#include "report/failures.h"
#include "report/html_report.h"
#include "report/journal_reading.h"
#include "report/machines.h"
#include "report/pooled_runs.h"
#include "report/sides.h"

namespace sorvik {

namespace {

// The visitor refers to `pool` and does not own it: the pool must stay alive and in place until
// the reading is over.
JournalVisitor pool_visitor(RunPool& pool) {
  JournalVisitor visitor;
  visitor.on_benchmark = [&pool](const BenchmarkRecord& record) {
    note_benchmark(pool.selection, record);
  };
  visitor.on_run = [&pool](const RunRecord& run) { pool_run(pool, run); };
  return visitor;
}

// BASE and NEW: two files with all their benchmarks, or the benchmarks two words select.
struct Sides {
  InstanceTable base;
  // The NEW side; `new` itself is a keyword.
  InstanceTable fresh;
  std::string base_label;
  std::string new_label;
  // What each side's benchmarks ran on and against, and the time limits of its runs, for the
  // warnings of the comparison.
  std::vector<BenchmarkRecord> base_records;
  std::vector<BenchmarkRecord> new_records;
  // Sets, because the benchmarks of one side may have run with different time limits.
  std::set<std::uint64_t> base_time_limits;
  std::set<std::uint64_t> new_time_limits;
};

// Keeps the record of a benchmark the pool takes runs of.
void keep_record(const RunPool& pool, const BenchmarkRecord& record,
                 std::vector<BenchmarkRecord>& records) {
  // Gives the right answer for a label only after note_benchmark has seen this record, so callers
  // note first.
  if (is_selected(pool.selection, record.id)) {
    records.push_back(record);
  }
}

// The pool's visitor, keeping the benchmark records of the benchmarks it pools as well.
JournalVisitor keeping_records(RunPool& pool, std::vector<BenchmarkRecord>& records) {
  JournalVisitor visitor = pool_visitor(pool);
  // The capture copies the pool's own callback before the assignment replaces it. Calling
  // `visitor.on_benchmark` from inside the new callback instead would make it call itself.
  visitor.on_benchmark = [pooled = visitor.on_benchmark, &pool,
                          &records](const BenchmarkRecord& record) {
    // First the pool notes the benchmark, then keep_record can ask whether it is selected.
    pooled(record);
    keep_record(pool, record, records);
  };
  return visitor;
}

Sides sides_of(const RunPool& base, const RunPool& fresh, std::string base_label,
               std::string new_label, std::vector<BenchmarkRecord> base_records,
               std::vector<BenchmarkRecord> new_records) {
  // The values follow the order of the members of Sides. Base and new members come in pairs of one
  // type, so a swapped pair would still compile and turn the comparison round.
  return Sides{pooled_instances(base), pooled_instances(fresh), std::move(base_label),
               std::move(new_label),   std::move(base_records), std::move(new_records),
               base.time_limits,       fresh.time_limits};
}

// Needs two journals, which check_sides ensures before the command runs.
Result<Sides> read_two_journals(const std::vector<std::string>& journals, std::ostream& errors) {
  RunPool base;
  RunPool fresh;
  std::vector<BenchmarkRecord> base_records;
  std::vector<BenchmarkRecord> new_records;
  const std::vector<std::string> base_files = {journals[0]};
  const std::vector<std::string> new_files = {journals[1]};
  // Each file is a request with its own visitor, so the runs of the first reach only `base` and
  // those of the second only `fresh`. The empty list of benchmarks names none in particular.
  Result<Done> read = read_runs({{base_files, {}, keeping_records(base, base_records)},
                                 {new_files, {}, keeping_records(fresh, new_records)}},
                                errors);
  if (!read.ok()) {
    return Error{read.error()};
  }
  return sides_of(base, fresh, journal_names(base_files), journal_names(new_files),
                  std::move(base_records), std::move(new_records));
}

// Each side is what its word selects: one benchmark by id, or every benchmark with a label.
Result<Sides> read_two_benchmarks(const ReportOptions& options, std::ostream& errors) {
  RunPool base;
  // Each pool gets a selection of one word, unlike the reading as a whole, which is given both.
  base.selection = selection_of({options.benchmarks[0]});
  RunPool fresh;
  fresh.selection = selection_of({options.benchmarks[1]});
  BenchmarkFactsById facts;
  std::vector<BenchmarkRecord> base_records;
  std::vector<BenchmarkRecord> new_records;
  JournalVisitor both;
  // The journals are read once for both sides: every record and run is offered to both pools, and
  // the selection of each decides what it keeps. The facts are gathered on the way for the names
  // of the sides.
  both.on_benchmark = [&](const BenchmarkRecord& record) {
    note_facts(facts, record);
    note_benchmark(base.selection, record);
    note_benchmark(fresh.selection, record);
    keep_record(base, record, base_records);
    keep_record(fresh, record, new_records);
  };
  both.on_run = [&](const RunRecord& run) {
    pool_run(base, run);
    pool_run(fresh, run);
  };
  Result<Done> read = read_runs({{options.journals, options.benchmarks, both}}, errors);
  if (!read.ok()) {
    return Error{read.error()};
  }
  // read_runs found runs of the two, but perhaps of only one of them.
  if (base.selection.run_records == 0 || fresh.selection.run_records == 0) {
    return no_runs(options.journals);
  }
  // A benchmark asked for by id goes by its label where it has one.
  return sides_of(base, fresh, benchmark_name(facts, options.benchmarks[0]),
                  benchmark_name(facts, options.benchmarks[1]), std::move(base_records),
                  std::move(new_records));
}

Result<Sides> read_sides(const ReportOptions& options, std::ostream& errors) {
  // The same condition as in check_sides, so each reader finds the two entries it indexes.
  if (options.benchmarks.empty()) {
    return read_two_journals(options.journals, errors);
  }
  return read_two_benchmarks(options, errors);
}

// The selected runs split into sides as they are read, and the failed runs kept apart.
struct SplitReading {
  Selection selection;
  SideSplit split;
  std::vector<FailedRun> failures;
};

SplitReading split_reading(const ReportOptions& options) {
  SplitReading reading;
  reading.selection = selection_of(options.benchmarks);
  // With --pool the runs of all solvers and time limits land in one part, else each pair gets its
  // own.
  reading.split.pooled = options.pool;
  return reading;
}

JournalVisitor split_visitor(SplitReading& reading) {
  JournalVisitor visitor;
  visitor.on_benchmark = [&reading](const BenchmarkRecord& record) {
    note_benchmark(reading.selection, record);
    // Only selected benchmarks enter the split. It also keeps the facts from which the name of a
    // failed run's benchmark is looked up below.
    if (is_selected(reading.selection, record.id)) {
      split_benchmark(reading.split, record);
    }
  };
  visitor.on_run = [&reading](const RunRecord& run) {
    // The selection is told of the run here, once; the answer says whether to take it.
    if (!note_run(reading.selection, run)) {
      return;
    }
    // A failed run goes into the split as well as into the failures: it still counts among the
    // runs of its instance.
    split_run(reading.split, run);
    if (run.error) {
      reading.failures.push_back(
          failed_run(run, benchmark_name(reading.split.benchmarks, run.benchmark)));
    }
  };
  return visitor;
}

// The runs of each series of the HTML page: a label's benchmarks, or one benchmark.
struct SeriesSplit {
  // The flag keeps a label apart from an unlabelled benchmark whose id is the same word: (true,
  // "a") and (false, "a") are two series. The value is a position in `series`, which stays right
  // when the vector grows.
  std::map<std::pair<bool, std::string>, std::size_t> index;  // (labelled, name)
  std::vector<std::pair<BenchmarkSeries, RunPool>> series;    // the pools become the tables
};

// The pool of the series of benchmark `id`, which takes `record` when one is given.
RunPool& series_pool(SeriesSplit& split, const BenchmarkFactsById& facts, const std::string& id,
                     const BenchmarkRecord* record) {
  // Needs the facts of `id`, so the benchmark has to be noted before its series is asked for.
  const std::optional<std::string> label = benchmark_label(facts, id);
  // The next free position is offered. For a new key it is where the entry appended below will
  // stand; for a known key emplace changes nothing and `at` gives the old position.
  const auto [at, added] =
      split.index.emplace(std::pair(label.has_value(), label.value_or(id)), split.series.size());
  if (added) {
    split.series.emplace_back(BenchmarkSeries{label.value_or(id), {}, {}}, RunPool{});
  }
  auto& [one, pool] = split.series[at->second];
  // A run passes null here, so the series gains a record per benchmark and not one per run.
  if (record != nullptr) {
    one.records.push_back(*record);
    note_benchmark(pool.selection, *record);
  }
  // The reference holds only until another series is appended, which may move the vector, so
  // callers use it at once.
  return pool;
}

}  // namespace

Result<int> summary_command(const CommandContext& context) {
  const ReportOptions& options = context.options;
  SplitReading reading = split_reading(options);
  Result<Done> read =
      read_runs({{options.journals, options.benchmarks, split_visitor(reading)}}, context.errors);
  if (!read.ok()) {
    return Error{read.error()};
  }
  const std::vector<SummaryPart> parts = summarise_sides(reading.split);
  std::vector<Paragraph> paragraphs = summary_part_paragraphs(parts);
  // The tables for a paper are the results; why runs failed is for the one who ran them.
  if (options.table_format == TableFormat::kText) {
    // The failures were collected in reading order; sorting groups them for the report.
    sort_failures(reading.failures);
    for (Paragraph& paragraph : failure_paragraphs(reading.failures)) {
      paragraphs.push_back(std::move(paragraph));
    }
  }
  context.out << render_paragraphs(paragraphs, options.table_format, context.colour);
  // Failed runs are part of the report and do not change the exit status.
  return 0;
}

Result<int> compare_command(const CommandContext& context) {
  const ReportOptions& options = context.options;
  Result<Sides> sides = read_sides(options, context.errors);
  if (!sides.ok()) {
    return Error{sides.error()};
  }
  const Sides& both = sides.value();
  const Comparison comparison = compare_pools(both.base, both.fresh, options.by);
  // Both sides may have runs and still share no instance; an empty table would then look like a
  // result.
  if (comparison.common.empty()) {
    return Error{"nothing to compare: no instance has runs in both " + both.base_label + " and " +
                 both.new_label};
  }
  // Before the comparison, which they qualify; on standard error, so that the output stays the
  // comparison alone.
  if (const auto warning = time_limit_warning(both.base_time_limits, both.new_time_limits)) {
    context.errors << *warning << "\n";
  }
  for (const std::string& warning : comparison_warnings(both.base_records, both.new_records)) {
    context.errors << warning << "\n";
  }
  // Flushed before the output is written, so that the warnings come first when both streams end up
  // on one terminal.
  context.errors << std::flush;
  context.out << render_comparison(comparison, options.by, both.base_label, both.new_label,
                                   options.table_format, context.colour);
  // A single loss is enough: 10 wins and 1 loss still give 1. The sign test has no part in it.
  return options.fail_on_regression && comparison.losses > 0 ? 1 : 0;
}

Result<int> export_command(const CommandContext& context) {
  const ReportOptions& options = context.options;
  RunStream stream;
  stream.selection = selection_of(options.benchmarks);
  BenchmarkFactsById facts;
  RunExporter exporter(options.format, context.out);
  // Used for the rows written during the reading and for those left over at its end. The label
  // comes from the facts, which the benchmark's record has to fill first.
  const auto write = [&](const RunRecord& run) {
    exporter.add(run, benchmark_label(facts, run.benchmark));
  };
  JournalVisitor visitor;
  visitor.on_benchmark = [&](const BenchmarkRecord& record) {
    note_facts(facts, record);
    note_benchmark(stream.selection, record);
  };
  visitor.on_run = [&](const RunRecord& run) {
    // A run that is not taken now may be one held back, which leftover_copies hands out after the
    // reading.
    if (take_run(stream, run)) {
      write(run);
    }
  };
  Result<Done> read = read_runs({{options.journals, options.benchmarks, visitor}}, context.errors);
  if (!read.ok()) {
    return Error{read.error()};
  }
  // Which copies are left over is known only when all journals are read, and they must be written
  // before the exporter is ended.
  for (const RunRecord& run : leftover_copies(stream)) {
    write(run);
  }
  exporter.end();
  return 0;
}

Result<int> html_command(const CommandContext& context) {
  const ReportOptions& options = context.options;
  SplitReading reading = split_reading(options);
  // A second split beside the one by solver and time limit: always pooled, whatever the options
  // say, for the figures over everything.
  SideSplit all;
  all.pooled = true;
  SeriesSplit series;
  const JournalVisitor sides = split_visitor(reading);
  JournalVisitor visitor;
  visitor.on_benchmark = [&](const BenchmarkRecord& record) {
    // Has to come first: it fills the selection and the benchmark facts that the lines below read.
    sides.on_benchmark(record);
    if (is_selected(reading.selection, record.id)) {
      split_benchmark(all, record);
      series_pool(series, reading.split.benchmarks, record.id, &record);
    }
  };
  visitor.on_run = [&](const RunRecord& run) {
    sides.on_run(run);
    // The selection has already been told of this run by `sides`, so only membership is asked
    // here; noting the run again would register it twice.
    if (is_selected(reading.selection, run.benchmark)) {
      split_run(all, run);
      pool_run(series_pool(series, reading.split.benchmarks, run.benchmark, nullptr), run);
    }
  };
  Result<Done> read = read_runs({{options.journals, options.benchmarks, visitor}}, context.errors);
  if (!read.ok()) {
    return Error{read.error()};
  }
  std::vector<BenchmarkSeries> drawn;
  for (auto& [one, pool] : series.series) {
    // The instances are drawn up only now, when the pool has all its runs. The series is then
    // moved out, so `series` is not used after this loop.
    one.instances = pooled_instances(pool);
    drawn.push_back(std::move(one));
  }
  const std::vector<SummaryPart> everything = summarise_sides(all);
  // Taking the first part relies on there being one: read_runs was asked to insist on runs, and a
  // pooled split puts them all in one part.
  context.out << render_html(everything.front(), summarise_sides(reading.split), drawn);
  return 0;
}

Result<int> benchmarks_command(const CommandContext& context) {
  const ReportOptions& options = context.options;
  Selection selection = selection_of(options.benchmarks);
  BenchmarkList list;
  JournalVisitor visitor;
  // Noting comes before the question, so that a benchmark asked for by label is recognised from
  // its own record.
  visitor.on_benchmark = [&](const BenchmarkRecord& record) {
    note_benchmark(selection, record);
    if (is_selected(selection, record.id)) {
      list_benchmark(list, record);
    }
  };
  visitor.on_run = [&](const RunRecord& run) {
    if (note_run(selection, run)) {
      list_run(list, run);
    }
  };
  visitor.on_end = [&](const EndRecord& end) {
    if (is_selected(selection, end.benchmark)) {
      list_end(list, end);
    }
  };
  // A benchmark killed before its first run is worth listing too.
  Result<Done> read =
      read_runs({{options.journals, options.benchmarks, visitor, false}}, context.errors);
  if (!read.ok()) {
    return Error{read.error()};
  }
  // The reading above does not insist on runs, so a selection that matches nothing gets through
  // and is caught here.
  if (list.entries.empty()) {
    return Error{"no benchmarks in " + journal_names(options.journals)};
  }
  context.out << text_table(benchmark_table(list), false);
  return 0;
}

}  // namespace sorvik
