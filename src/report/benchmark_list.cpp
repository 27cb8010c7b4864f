/*
 * Gathers benchmark, run and end records into one entry per benchmark id, then turns the entries
 * into a table. The records may come in any order: whichever first names an id creates its entry,
 * and the others fill in their own part of it. What has not arrived shows as a placeholder in the
 * cells.
 */
#include "report/benchmark_list.h"

#include "report/sides.h"

namespace sorvik {

namespace {

// Offers the next free position to the index; a known id keeps its old one. With two entries, a
// new id gets 2 and its entry is then appended at 2, so the two containers must grow together. Use
// the reference at once, as a later call may append.
BenchmarkEntry& entry_of(BenchmarkList& list, const std::string& id) {
  const auto [at, added] = list.index.emplace(id, list.entries.size());
  if (added) {
    list.entries.push_back(BenchmarkEntry{id, std::nullopt, 0, std::nullopt});
  }
  return list.entries[at->second];
}

// A field of the benchmark record as a cell: "-" without the record or the field.
template <typename Field>
std::string recorded(const BenchmarkEntry& entry, Field field) {
  if (!entry.record) {
    return "-";
  }
  const std::optional<std::string> text = field(*entry.record);
  return text ? *text : "-";
}

// Run records seen over runs planned, such as "7/9", or "7/?" while the plan is unknown.
std::string runs_text(const BenchmarkEntry& entry) {
  const std::string planned =
      entry.record && entry.record->runs ? std::to_string(*entry.record->runs) : "?";
  return std::to_string(entry.run_records) + "/" + planned;
}

const std::vector<Column<BenchmarkEntry>> kColumns = {
    {"Benchmark", Align::kLeft, [](const BenchmarkEntry& e) { return e.id; }},
    {"Label", Align::kLeft,
     [](const BenchmarkEntry& e) {
       return recorded(e, [](const BenchmarkRecord& r) { return r.label; });
     }},
    {"Started", Align::kLeft,
     [](const BenchmarkEntry& e) {
       return recorded(e, [](const BenchmarkRecord& r) { return r.started; });
     }},
    {"Host", Align::kLeft,
     [](const BenchmarkEntry& e) {
       return recorded(e, [](const BenchmarkRecord& r) { return r.host; });
     }},
    {"Solver", Align::kLeft,
     [](const BenchmarkEntry& e) { return e.record ? solver_text(e.record->solver) : "-"; }},
    {"Time limit", Align::kRight,
     [](const BenchmarkEntry& e) {
       return recorded(e, [](const BenchmarkRecord& r) {
         // The unit is added only to a present value, so that an absent limit shows as "-" and not
         // as " s".
         return r.time_limit ? std::optional(std::to_string(*r.time_limit) + " s") : std::nullopt;
       });
     }},
    {"Seed", Align::kRight,
     [](const BenchmarkEntry& e) {
       return recorded(e, [](const BenchmarkRecord& r) {
         return r.seed ? std::optional(std::to_string(*r.seed)) : std::nullopt;
       });
     }},
    {"Runs", Align::kRight, runs_text},
    {"Ended", Align::kLeft, ending_text},
};

}  // namespace

// A later record with the same id replaces the earlier one; the run count and the end stay.
void list_benchmark(BenchmarkList& list, const BenchmarkRecord& record) {
  entry_of(list, record.id).record = record;
}

// Counts records, not distinct runs, so a repeated one counts again.
void list_run(BenchmarkList& list, const RunRecord& run) {
  ++entry_of(list, run.benchmark).run_records;
}

void list_end(BenchmarkList& list, const EndRecord& end) {
  entry_of(list, end.benchmark).end = end;
}

std::string ending_text(const BenchmarkEntry& entry) {
  if (!entry.end) {
    return "no end record";
  }
  // An end record without an exit status still differs from a missing one: "ended" against "no end
  // record".
  std::string text =
      entry.end->exit_status ? "exit " + std::to_string(*entry.end->exit_status) : "ended";
  if (entry.end->interrupted) {
    text += ", interrupted by " + *entry.end->interrupted;
  }
  return text;
}

// Passes the entries in the order their ids were first named.
ReportTable benchmark_table(const BenchmarkList& list) {
  return make_table(kColumns, list.entries);
}

}  // namespace sorvik
