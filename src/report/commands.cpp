#include "report/commands.h"

#include <map>
#include <ostream>

#include "core/journal.h"
#include "report/comparison.h"
#include "report/export.h"
#include "report/html_report.h"
#include "report/journal_reading.h"
#include "report/machines.h"
#include "report/pooled_runs.h"
#include "report/summary.h"

namespace sorvik {

namespace {

JournalVisitor pool_visitor(RunPool& pool) {
  JournalVisitor visitor;
  visitor.on_benchmark = [&pool](const BenchmarkRecord& record) {
    note_benchmark(pool.selection, record.id);
  };
  visitor.on_run = [&pool](const RunRecord& run) { pool_run(pool, run); };
  return visitor;
}

RunPool pool_of(const std::vector<std::string>& benchmarks) {
  RunPool pool;
  pool.selection.ids.insert(benchmarks.begin(), benchmarks.end());
  return pool;
}

// BASE and NEW: two files with all their benchmarks, or two benchmarks of all the files.
struct Sides {
  InstanceTable base;
  InstanceTable fresh;
  std::string base_label;
  std::string new_label;
  // What each side's benchmarks ran on and against, for the warnings of the comparison.
  std::vector<BenchmarkRecord> base_records;
  std::vector<BenchmarkRecord> new_records;
};

// Keeps the record of a benchmark the pool takes runs of.
void keep_record(const RunPool& pool, const BenchmarkRecord& record,
                 std::vector<BenchmarkRecord>& records) {
  if (is_selected(pool.selection, record.id)) {
    records.push_back(record);
  }
}

// The pool's visitor, keeping the benchmark records of the benchmarks it pools as well.
JournalVisitor keeping_records(RunPool& pool, std::vector<BenchmarkRecord>& records) {
  JournalVisitor visitor = pool_visitor(pool);
  visitor.on_benchmark = [pooled = visitor.on_benchmark, &pool,
                          &records](const BenchmarkRecord& record) {
    pooled(record);
    keep_record(pool, record, records);
  };
  return visitor;
}

Sides sides_of(const RunPool& base, const RunPool& fresh, std::string base_label,
               std::string new_label, std::vector<BenchmarkRecord> base_records,
               std::vector<BenchmarkRecord> new_records) {
  return Sides{pooled_instances(base), pooled_instances(fresh), std::move(base_label),
               std::move(new_label),   std::move(base_records), std::move(new_records)};
}

Result<Sides> read_two_journals(const std::vector<std::string>& journals, std::ostream& errors) {
  RunPool base;
  RunPool fresh;
  std::vector<BenchmarkRecord> base_records;
  std::vector<BenchmarkRecord> new_records;
  const std::vector<std::string> base_files = {journals[0]};
  const std::vector<std::string> new_files = {journals[1]};
  Result<Done> read = read_runs({{base_files, {}, keeping_records(base, base_records)},
                                 {new_files, {}, keeping_records(fresh, new_records)}},
                                errors);
  if (!read.ok()) {
    return Error{read.error()};
  }
  return sides_of(base, fresh, journal_names(base_files), journal_names(new_files),
                  std::move(base_records), std::move(new_records));
}

Result<Sides> read_two_benchmarks(const ReportOptions& options, std::ostream& errors) {
  RunPool base = pool_of({options.benchmarks[0]});
  RunPool fresh = pool_of({options.benchmarks[1]});
  std::vector<BenchmarkRecord> base_records;
  std::vector<BenchmarkRecord> new_records;
  JournalVisitor both;
  both.on_benchmark = [&](const BenchmarkRecord& record) {
    note_benchmark(base.selection, record.id);
    note_benchmark(fresh.selection, record.id);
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
  return sides_of(base, fresh, options.benchmarks[0], options.benchmarks[1],
                  std::move(base_records), std::move(new_records));
}

Result<Sides> read_sides(const ReportOptions& options, std::ostream& errors) {
  if (options.benchmarks.empty()) {
    return read_two_journals(options.journals, errors);
  }
  return read_two_benchmarks(options, errors);
}

}  // namespace

Result<int> summary_command(const CommandContext& context) {
  const ReportOptions& options = context.options;
  RunPool pool = pool_of(options.benchmarks);
  Result<Done> read =
      read_runs({{options.journals, options.benchmarks, pool_visitor(pool)}}, context.errors);
  if (!read.ok()) {
    return Error{read.error()};
  }
  const InstanceTable instances = pooled_instances(pool);
  context.out << render_summary(summarise(instances), pool.selection.present.size(),
                                context.colour);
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
  if (comparison.common.empty()) {
    return Error{"nothing to compare: no instance has runs in both " + both.base_label + " and " +
                 both.new_label};
  }
  // Before the comparison, which they qualify; on standard error, so that the output stays the
  // comparison alone.
  for (const std::string& warning : comparison_warnings(both.base_records, both.new_records)) {
    context.errors << warning << "\n";
  }
  context.errors << std::flush;
  context.out << render_comparison(comparison, options.by, both.base_label, both.new_label,
                                   context.colour);
  return options.fail_on_regression && comparison.losses > 0 ? 1 : 0;
}

Result<int> export_command(const CommandContext& context) {
  const ReportOptions& options = context.options;
  RunStream stream;
  stream.selection.ids.insert(options.benchmarks.begin(), options.benchmarks.end());
  RunExporter exporter(options.format, context.out);
  bool begun = false;
  // The header waits for the first row: a journal without runs is an error, not an empty table.
  const auto write = [&](const RunRecord& run) {
    if (!begun) {
      exporter.begin();
      begun = true;
    }
    exporter.add(run);
  };
  JournalVisitor visitor;
  visitor.on_benchmark = [&stream](const BenchmarkRecord& record) {
    note_benchmark(stream.selection, record.id);
  };
  visitor.on_run = [&](const RunRecord& run) {
    if (take_run(stream, run)) {
      write(run);
    }
  };
  Result<Done> read = read_runs({{options.journals, options.benchmarks, visitor}}, context.errors);
  if (!read.ok()) {
    return Error{read.error()};
  }
  for (const RunRecord& run : leftover_copies(stream)) {
    write(run);
  }
  exporter.end();
  return 0;
}

Result<int> html_command(const CommandContext& context) {
  const ReportOptions& options = context.options;
  RunPool all = pool_of(options.benchmarks);
  std::vector<std::string> order;  // benchmarks as first met
  std::map<std::string, RunPool> own;
  std::map<std::string, BenchmarkRecord> records;
  const auto own_pool = [&](const std::string& id) -> RunPool& {
    auto found = own.find(id);
    if (found == own.end()) {
      order.push_back(id);
      found = own.emplace(id, pool_of({id})).first;
    }
    return found->second;
  };
  JournalVisitor visitor;
  visitor.on_benchmark = [&](const BenchmarkRecord& record) {
    if (is_selected(all.selection, record.id)) {
      note_benchmark(all.selection, record.id);
      note_benchmark(own_pool(record.id).selection, record.id);
      records.emplace(record.id, record);
    }
  };
  visitor.on_run = [&](const RunRecord& run) {
    if (is_selected(all.selection, run.benchmark)) {
      pool_run(all, run);
      pool_run(own_pool(run.benchmark), run);
    }
  };
  Result<Done> read = read_runs({{options.journals, options.benchmarks, visitor}}, context.errors);
  if (!read.ok()) {
    return Error{read.error()};
  }
  std::vector<BenchmarkSeries> series;
  for (const std::string& id : order) {
    BenchmarkSeries one{id, std::nullopt, pooled_instances(own.at(id))};
    if (const auto found = records.find(id); found != records.end()) {
      one.record = found->second;
    }
    series.push_back(std::move(one));
  }
  const InstanceTable instances = pooled_instances(all);
  context.out << render_html(summarise(instances), series);
  return 0;
}

}  // namespace sorvik
