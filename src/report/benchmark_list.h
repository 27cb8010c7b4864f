#pragma once

// The benchmarks of the journals as `sorvik_report benchmarks` lists them: what each was asked
// to do, how many of its runs are on record, and how it ended.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/journal.h"
#include "report/report_table.h"

namespace sorvik {

struct BenchmarkEntry {
  std::string id;
  std::optional<BenchmarkRecord> record;
  std::uint64_t run_records = 0;
  std::optional<EndRecord> end;
};

// A benchmark is known from its record, or from its runs or its end when the record is lost.
struct BenchmarkList {
  std::vector<BenchmarkEntry> entries;       // in the order first met
  std::map<std::string, std::size_t> index;  // by id, into `entries`
};

void list_benchmark(BenchmarkList& list, const BenchmarkRecord& record);
void list_run(BenchmarkList& list, const RunRecord& run);
void list_end(BenchmarkList& list, const EndRecord& end);

// "exit 0", "exit 130, interrupted by SIGINT", or "no end record" for a benchmark killed or
// still running.
std::string ending_text(const BenchmarkEntry& entry);

ReportTable benchmark_table(const BenchmarkList& list);

}  // namespace sorvik
