#pragma once

// Run records written out for other tools: CSV (RFC 4180), one JSON array, or a Markdown table,
// one row per run with every field of the record and its benchmark's label, row by row as the
// records are read.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/journal.h"

namespace sorvik {

enum class ExportFormat { kCsv, kJson, kMarkdown, kPoints };

// One field of a run as exported: null, text, or a number or boolean already spelled
// (numbers in their shortest form that reads back to the same double).
struct ExportValue {
  enum class Kind { kNull, kText, kLiteral };
  Kind kind = Kind::kNull;
  std::string text;
};

// The columns of an export: the field names of a run record in the journal's order, without
// "type", with "label" after "benchmark" (a run record names its benchmark only by id, and the
// label is what a reader of the export tells benchmarks apart by), then "pi", the run's primal
// integral (core/primal_integral.h).
const std::vector<std::string_view>& export_field_names();

// The values of `run` in the order of export_field_names(), `label` being its benchmark's.
// A non-finite distance is the text "nan", "inf" or "-inf", as in the journal; the routes and
// the trajectory are their JSON text.
std::vector<ExportValue> export_field_values(const RunRecord& run,
                                             const std::optional<std::string>& label);

// Writes one export to `out` as its runs come. The header goes out with the first run, or with
// the end when no run came: a command that finds its journals unreadable before any run stops
// with nothing written, and an export without rows is still a whole one, the header alone (the
// header and its rule in Markdown) or `[]`.
class RunExporter {
 public:
  RunExporter(ExportFormat format, std::ostream& out);
  void add(const RunRecord& run, const std::optional<std::string>& label);
  void end();

 private:
  void begin_once();

  ExportFormat format_;
  std::ostream& out_;
  bool begun_ = false;
  std::uint64_t rows_ = 0;
};

// A CSV field, quoted when it holds a comma, a quote, CR or LF.
std::string csv_field(std::string_view text);
// A Markdown table cell: the pipe and the other characters a renderer would act on are
// escaped, and line breaks become <br>.
std::string markdown_cell(std::string_view text);

}  // namespace sorvik
