#pragma once

// Run records written out for other tools: CSV (RFC 4180), one JSON array, or a Markdown table,
// one row per run with every field of the record and its primal integral, row by row as the
// records are read; or CSV with one row per point of the runs' trajectories.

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

// The field names of a run record, in the journal's order, without "type".
const std::vector<std::string_view>& run_field_names();

// The values of `run` in the order of run_field_names(). A non-finite distance is the text
// "nan", "inf" or "-inf", as in the journal; the routes and the trajectory are their JSON text.
std::vector<ExportValue> run_field_values(const RunRecord& run);

// The columns of a run's row: its fields, then "pi", its primal integral (core/primal_integral.h).
const std::vector<std::string_view>& export_column_names();
std::vector<ExportValue> export_column_values(const RunRecord& run);

// Writes the header, the rows and the closing of one export to `out`.
class RunExporter {
 public:
  RunExporter(ExportFormat format, std::ostream& out);
  void begin();
  void add(const RunRecord& run);
  void end();

 private:
  ExportFormat format_;
  std::ostream& out_;
  std::uint64_t rows_ = 0;
};

// A CSV field, quoted when it holds a comma, a quote, CR or LF.
std::string csv_field(std::string_view text);
// A Markdown table cell: the pipe and the other characters a renderer would act on are
// escaped, and line breaks become <br>.
std::string markdown_cell(std::string_view text);

}  // namespace sorvik
