/*
 * Turns run records into CSV, JSON, Markdown or one CSV line per trajectory point. The header and
 * the rows both come from walking the same record visitor and put the label after the same field,
 * and that is what keeps a column and its values aligned by position. Each value first becomes an
 * ExportValue, and the format then decides only how it is quoted or escaped. RunExporter holds the
 * state of one export, namely whether the header is out and how many runs were added, so end() has
 * to come once, after the last add().
 */
#include "report/export.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/primal_integral.h"

namespace sorvik {

namespace {

// The label follows the benchmark's id.
constexpr std::string_view kBenchmarkField = "benchmark";
constexpr std::string_view kLabelField = "label";
constexpr std::string_view kPrimalIntegralField = "pi";

ExportValue null_value() {
  return ExportValue{};
}

ExportValue export_value(const std::string& text) {
  return ExportValue{ExportValue::Kind::kText, text};
}

ExportValue export_value(std::uint64_t value) {
  return ExportValue{ExportValue::Kind::kLiteral, std::to_string(value)};
}

ExportValue export_value(std::int32_t value) {
  return ExportValue{ExportValue::Kind::kLiteral, std::to_string(value)};
}

// Shortest round-trip spelling; JSON has no non-finite numbers, so those are text.
ExportValue export_value(double value) {
  // to_chars would spell these as bare words, and as literals they would go unquoted into the JSON
  // and make it invalid.
  if (std::isnan(value)) {
    return ExportValue{ExportValue::Kind::kText, "nan"};
  }
  if (std::isinf(value)) {
    return ExportValue{ExportValue::Kind::kText, value > 0 ? "inf" : "-inf"};
  }
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so
  // the buffer cannot run out and the error code needs no look. to_chars writes no terminator,
  // hence the string ends at result.ptr.
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return ExportValue{ExportValue::Kind::kLiteral, std::string(text, result.ptr)};
}

// Without this overload a bool would be promoted to int and come out as 1 or 0.
ExportValue export_value(bool value) {
  return ExportValue{ExportValue::Kind::kLiteral, value ? "true" : "false"};
}

// Arrays pass as the journal's JSON text: a JSON export nests them, and the CSV and Markdown
// ones show the text, which any JSON reader takes apart again.
ExportValue export_value(const Routes& routes) {
  return ExportValue{ExportValue::Kind::kLiteral, json_text(routes)};
}

ExportValue export_value(const std::vector<TrajectoryPoint>& trajectory) {
  return ExportValue{ExportValue::Kind::kLiteral, json_text(trajectory)};
}

// For built-in and std types the call inside is resolved among the overloads declared before this
// template, so a new one has to go above it.
template <typename T>
ExportValue export_value(const std::optional<T>& value) {
  return value ? export_value(*value) : null_value();
}

// A literal is already valid JSON (digits, true, false); text is quoted and escaped.
std::string json_value(const ExportValue& value) {
  switch (value.kind) {
    case ExportValue::Kind::kNull:
      return "null";
    case ExportValue::Kind::kLiteral:
      return value.text;
    case ExportValue::Kind::kText:
      break;
  }
  // Indent -1 keeps the text on one line, and false leaves UTF-8 unescaped. The replace handler
  // puts U+FFFD for invalid bytes, where the default one would throw in the middle of an export.
  return nlohmann::json(value.text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string csv_line(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) {
      line += ',';
    }
    line += csv_field(fields[i]);
  }
  return line + "\r\n";
}

// The columns of --format points: which run (with its label, as the other formats have it, so
// that a plot can group by what was benchmarked), then the point.
const std::vector<std::string> kPointColumns = {"benchmark", "label", "index",    "name",
                                                "seed",      "t",     "vehicles", "distance"};

// A run without a trajectory, or with an empty one, adds no lines. A missing label is an empty
// field, as in csv_row.
std::string point_lines(const RunRecord& run, const std::optional<std::string>& label) {
  if (!run.trajectory) {
    return "";
  }
  const std::string index = export_value(run.index).text;
  const std::string label_text = export_value(label).text;
  std::string lines;
  for (const TrajectoryPoint& point : *run.trajectory) {
    lines += csv_line({run.benchmark, label_text, index, run.name, export_value(run.seed).text,
                       export_value(point.t).text, export_value(point.vehicles).text,
                       export_value(point.distance).text});
  }
  return lines;
}

// Joins the cells as they come, so markdown_row escapes the values before it calls this.
std::string markdown_line(const std::vector<std::string>& cells) {
  std::string line = "|";
  for (const std::string& cell : cells) {
    line += " " + cell + " |";
  }
  return line + "\n";
}

std::vector<std::string> field_header() {
  const auto& names = export_field_names();
  return std::vector<std::string>(names.begin(), names.end());
}

// The JSON bracket opened here is closed by RunExporter::end().
std::string header_text(ExportFormat format) {
  switch (format) {
    case ExportFormat::kCsv:
      return csv_line(field_header());
    case ExportFormat::kPoints:
      return csv_line(kPointColumns);
    case ExportFormat::kJson:
      return "[";
    case ExportFormat::kMarkdown: {
      const std::vector<std::string> header = field_header();
      return markdown_line(header) + markdown_line(std::vector<std::string>(header.size(), "---"));
    }
  }
  return "";
}

std::string csv_row(const std::vector<ExportValue>& values) {
  std::vector<std::string> fields;
  for (const ExportValue& value : values) {
    fields.push_back(value.text);  // null is the empty field
  }
  return csv_line(fields);
}

// The comma goes before each object but the first, because while a row is written nobody knows yet
// whether another follows. Names and values are paired by index, so `values` must not be longer
// than the list of names.
std::string json_row(const std::vector<ExportValue>& values, bool first) {
  const auto& names = export_field_names();
  std::string object = first ? "\n{" : ",\n{";
  for (std::size_t i = 0; i < values.size(); ++i) {
    object += (i == 0 ? "\"" : ",\"") + std::string(names[i]) + "\":" + json_value(values[i]);
  }
  return object + "}";
}

std::string markdown_row(const std::vector<ExportValue>& values) {
  std::vector<std::string> cells;
  for (const ExportValue& value : values) {
    cells.push_back(markdown_cell(value.text));
  }
  return markdown_line(cells);
}

std::string row_text(ExportFormat format, const RunRecord& run,
                     const std::optional<std::string>& label, bool first) {
  switch (format) {
    case ExportFormat::kPoints:
      return point_lines(run, label);
    case ExportFormat::kCsv:
      return csv_row(export_field_values(run, label));
    case ExportFormat::kJson:
      return json_row(export_field_values(run, label), first);
    case ExportFormat::kMarkdown:
      return markdown_row(export_field_values(run, label));
  }
  return "";
}

}  // namespace

// Built once, from a default record. The names fit a real run's values only as long as
// visit_run_fields visits the same fields in the same order whatever the record holds.
const std::vector<std::string_view>& export_field_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> listed;
    const RunRecord record;
    visit_run_fields(record, [&listed](const char* name, const auto&, Need) {
      // The list keeps views of the names, not copies, so the visitor has to pass strings that
      // live as long as the program.
      listed.emplace_back(name);
      if (listed.back() == kBenchmarkField) {
        listed.push_back(kLabelField);
      }
    });
    listed.emplace_back(kPrimalIntegralField);
    return listed;
  }();
  return names;
}

std::vector<ExportValue> export_field_values(const RunRecord& run,
                                             const std::optional<std::string>& label) {
  std::vector<ExportValue> values;
  visit_run_fields(run, [&](const char* name, const auto& value, Need) {
    values.push_back(export_value(value));
    // The same test as in export_field_names(); if the two differed, the columns after it would
    // shift against their header.
    if (std::string_view(name) == kBenchmarkField) {
      values.push_back(export_value(label));
    }
  });
  values.push_back(export_value(run_primal_integral(run)));
  return values;
}

// Quotes inside are doubled: a "b", c becomes "a ""b"", c". Empty text stays an empty field
// without quotes, so it reads the same as null.
std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    return std::string(text);
  }
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') {
      quoted += '"';
    }
    quoted += c;
  }
  return quoted + "\"";
}

std::string markdown_cell(std::string_view text) {
  std::string cell;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\r':
        // CR LF is one line break, so the LF is skipped and a\r\nb gives a<br>b, not two breaks.
        if (i + 1 < text.size() && text[i + 1] == '\n') {
          ++i;
        }
        cell += "<br>";
        break;
      case '\n':
        cell += "<br>";
        break;
      case '&':
        cell += "&amp;";
        break;
      case '<':
        cell += "&lt;";
        break;
      case '>':
        cell += "&gt;";
        break;
      case '\\':
      case '`':
      case '*':
      case '_':
      case '[':
      case ']':
      case '|':
        cell += '\\';
        cell += c;
        break;
      default:
        cell += c;
    }
  }
  return cell;
}

// Keeps a reference to the stream, which must outlive the exporter.
RunExporter::RunExporter(ExportFormat format, std::ostream& out) : format_(format), out_(out) {}

void RunExporter::begin_once() {
  if (!begun_) {
    out_ << header_text(format_);
    begun_ = true;
  }
}

void RunExporter::add(const RunRecord& run, const std::optional<std::string>& label) {
  begin_once();
  // The row count is read before it goes up, so only the first run is told that it is first.
  out_ << row_text(format_, run, label, rows_ == 0);
  ++rows_;
}

// Without runs, begin_once() writes the header now, and in JSON the "[" followed by "]" gives the
// empty array. A second call would write the closing bracket again.
void RunExporter::end() {
  begin_once();
  if (format_ == ExportFormat::kJson) {
    out_ << (rows_ == 0 ? "]\n" : "\n]\n");
  }
}

}  // namespace sorvik
