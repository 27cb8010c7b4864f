/*
 * Writes journal runs as CSV, JSON or a Markdown table. Each run first becomes a list of values
 * that are null, literal or text, in the same order as the list of field names; the exporter then
 * spells that list in the chosen format. It keeps a row count between calls to place the JSON
 * separators. The calls must come as begin(), add() for each run, then end().
 */
#include "results/run_export.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace sorvik {

namespace {

ExportValue null_value() {
  return ExportValue{};
}

ExportValue text_value(const std::optional<std::string>& text) {
  if (!text) {
    return null_value();
  }
  return ExportValue{ExportValue::Kind::kText, *text};
}

// The values here are integers, whose decimal digits can stand unquoted in JSON.
template <typename Integer>
ExportValue integer_value(const std::optional<Integer>& value) {
  if (!value) {
    return null_value();
  }
  return ExportValue{ExportValue::Kind::kLiteral, std::to_string(*value)};
}

// Shortest round-trip spelling; JSON has no non-finite numbers, so those are text.
ExportValue real_value(const std::optional<double>& value) {
  if (!value) {
    return null_value();
  }
  if (std::isnan(*value)) {
    return ExportValue{ExportValue::Kind::kText, "nan"};
  }
  if (std::isinf(*value)) {
    return ExportValue{ExportValue::Kind::kText, *value > 0 ? "inf" : "-inf"};
  }
  // The shortest spelling of a double takes at most 24 characters, so the buffer cannot be too
  // small and the error code needs no check. 828.94 gives "828.94" and 3.0 gives "3".
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, *value);
  return ExportValue{ExportValue::Kind::kLiteral, std::string(text, result.ptr)};
}

ExportValue flag_value(bool value) {
  return ExportValue{ExportValue::Kind::kLiteral, value ? "true" : "false"};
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
  // With `replace`, bytes that are not valid UTF-8 become the replacement character; the default
  // handler would throw and end the export.
  return nlohmann::json(value.text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Ends the line with CR LF, the line ending of RFC 4180, on every platform.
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

std::string markdown_line(const std::vector<std::string>& cells) {
  std::string line = "|";
  for (const std::string& cell : cells) {
    line += " " + cell + " |";
  }
  return line + "\n";
}

}  // namespace

// The order is shared with run_field_values(): add() pairs names and values by index, and the CSV
// and Markdown headers rely on it as well. A field added, moved or removed here needs the same
// change there.
const std::vector<std::string_view>& run_field_names() {
  static const std::vector<std::string_view> names = {
      "benchmark",     "index",           "instance",    "instance_sha256", "name",
      "key",           "group",           "seed",        "time_limit",      "initial_method",
      "solver_sha256", "exit_code",       "vehicles",    "distance",        "main_iters",
      "ges_runs",      "ges_inner_iters", "runtime_s",   "error",           "bks_vehicles",
      "bks_distance",  "status",          "stderr_tail", "resumed",         "resumed_from",
      "finished"};
  return names;
}

std::vector<ExportValue> run_field_values(const JournalRun& run) {
  return {
      text_value(run.benchmark),
      integer_value(run.index),
      text_value(run.instance),
      text_value(run.instance_sha256),
      text_value(run.name),
      text_value(run.key),
      text_value(run.group),
      integer_value(run.seed),
      integer_value(run.time_limit),
      text_value(run.initial_method),
      text_value(run.solver_sha256),
      integer_value(run.exit_code),
      integer_value(run.vehicles),
      real_value(run.distance),
      integer_value(run.main_iters),
      integer_value(run.ges_runs),
      integer_value(run.ges_inner_iters),
      real_value(run.runtime_s),
      text_value(run.error),
      integer_value(run.bks_vehicles),
      real_value(run.bks_distance),
      text_value(run.status),
      text_value(run.stderr_tail),
      flag_value(run.resumed),
      text_value(run.resumed_from),
      text_value(run.finished),
  };
}

// Quotes only a field that holds a comma, a quote or a line break, and doubles the quotes inside
// it: a,"b" becomes "a,""b""".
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

// Keeps text from being read as markup or from breaking its table row. Each input character is
// handled once, so the added backslashes and entities are not escaped again: a|b becomes a\|b.
std::string markdown_cell(std::string_view text) {
  std::string cell;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\r':
        // CR LF counts as one break; skipping the LF here keeps it from adding a second <br>.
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

RunExporter::RunExporter(ExportFormat format, std::ostream& out) : format_(format), out_(out) {}

// JSON objects carry their field names themselves, so only the array is opened here; the other
// formats need the names as a header.
void RunExporter::begin() {
  const auto& names = run_field_names();
  std::vector<std::string> header(names.begin(), names.end());
  switch (format_) {
    case ExportFormat::kCsv:
      out_ << csv_line(header);
      break;
    case ExportFormat::kJson:
      out_ << "[";
      break;
    case ExportFormat::kMarkdown: {
      out_ << markdown_line(header);
      // Markdown takes the first line as a table header only when a delimiter row with as many
      // cells follows it.
      out_ << markdown_line(std::vector<std::string>(header.size(), "---"));
      break;
    }
  }
}

void RunExporter::add(const JournalRun& run) {
  const std::vector<ExportValue> values = run_field_values(run);
  const auto& names = run_field_names();
  switch (format_) {
    case ExportFormat::kCsv: {
      std::vector<std::string> fields;
      // Null and empty text look the same here and in Markdown; JSON keeps them apart as null and
      // "".
      for (const ExportValue& value : values) {
        fields.push_back(value.text);  // null is the empty field
      }
      out_ << csv_line(fields);
      break;
    }
    case ExportFormat::kJson: {
      // The separator goes before a row, because add() cannot know whether another will follow.
      // Two rows give "[", a line break and {...}, then a comma, a line break and {...}.
      std::string object = rows_ == 0 ? "\n{" : ",\n{";
      for (std::size_t i = 0; i < values.size(); ++i) {
        object += (i == 0 ? "\"" : ",\"") + std::string(names[i]) + "\":" + json_value(values[i]);
      }
      out_ << object << "}";
      break;
    }
    case ExportFormat::kMarkdown: {
      std::vector<std::string> cells;
      for (const ExportValue& value : values) {
        cells.push_back(markdown_cell(value.text));
      }
      out_ << markdown_line(cells);
      break;
    }
  }
  ++rows_;
}

void RunExporter::end() {
  if (format_ == ExportFormat::kJson) {
    // Without rows this closes the bracket on the same line, giving []; otherwise the bracket gets
    // a line of its own.
    out_ << (rows_ == 0 ? "]\n" : "\n]\n");
  }
}

}  // namespace sorvik
