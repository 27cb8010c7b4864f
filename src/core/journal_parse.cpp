#include "core/journal_parse.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <utility>

#include "core/journal_machine.h"
#include "core/journal_rows.h"
#include "platform/json_scan.h"

namespace sorvik {

namespace {

using Json = nlohmann::json;

enum class Kind : std::uint8_t {
  kAbsent,
  kNull,
  kBool,
  kInteger,   // negative
  kUnsigned,  // zero or positive
  kFloat,
  kString,
  kNested,  // an object or an array, kept whole in `text`
};

// One top-level field of a line as the parser met it.
struct Value {
  Kind kind = Kind::kAbsent;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  double floating = 0.0;
  std::string text;  // a string's content, a float's spelling, or a nested value's JSON
  // The nested value as a document, made when a field first asks for it: the routes and the
  // trajectory are read from the text itself (journal_rows.h), at a fraction of the cost.
  mutable std::optional<Json> document;
};

const Json& nested(const Value& value) {
  if (!value.document) {
    // Checked by the scanner already, so the parse cannot fail.
    value.document = Json::parse(value.text, nullptr, false);
  }
  return *value.document;
}

// "type" and "format", then every name the field lists use, each once: the slots of a line.
class FieldNames {
 public:
  static const FieldNames& get() {
    static const FieldNames names;
    return names;
  }
  // The slot of a name, or none for a field no record has.
  std::optional<std::size_t> find(std::string_view name) const {
    const auto found = slots_.find(name);
    if (found == slots_.end()) {
      return std::nullopt;
    }
    return found->second;
  }
  std::size_t count() const { return slots_.size(); }
  // The slot of each field of a record, in the order of its field list, so that filling a
  // record looks up no name.
  const std::vector<std::size_t>& benchmark_slots() const { return benchmark_; }
  const std::vector<std::size_t>& run_slots() const { return run_; }
  const std::vector<std::size_t>& end_slots() const { return end_; }
  std::size_t slot(std::string_view name) const { return slots_.at(name); }

  static constexpr std::size_t kType = 0;
  static constexpr std::size_t kFormat = 1;

 private:
  FieldNames() {
    add("type");
    add("format");
    const BenchmarkRecord benchmark;
    const RunRecord run;
    const EndRecord end;
    visit_benchmark_fields(benchmark, Collector{*this, benchmark_});
    visit_run_fields(run, Collector{*this, run_});
    visit_end_fields(end, Collector{*this, end_});
  }
  std::size_t add(std::string_view name) {
    return slots_.emplace(name, slots_.size()).first->second;
  }

  struct Collector {
    FieldNames& names;
    std::vector<std::size_t>& order;
    template <typename T>
    void operator()(const char* name, const T&, Need) const {
      order.push_back(names.add(name));
    }
  };

  std::unordered_map<std::string_view, std::size_t> slots_;
  std::vector<std::size_t> benchmark_;
  std::vector<std::size_t> run_;
  std::vector<std::size_t> end_;
};

// The top-level fields of one line, in slots that keep their buffers from line to line. The
// scanner reads a line without building a document, which keeps reading fast enough for
// journals of millions of runs; only the few nested fields are parsed as documents.
class LineFields {
 public:
  LineFields() : values_(FieldNames::get().count()) {}

  // False for a line that is not one JSON object.
  bool read(std::string_view line) {
    for (Value& value : values_) {
      value.kind = Kind::kAbsent;
    }
    return scan_json_object(line, [this](std::string_view key, const JsonValue& value) {
      if (const std::optional<std::size_t> slot = FieldNames::get().find(key)) {
        store(values_[*slot], value);
      }
      return true;
    });
  }

  const Value& operator[](std::size_t slot) const { return values_[slot]; }

 private:
  static void store(Value& slot, const JsonValue& value) {
    switch (value.kind) {
      case JsonValue::Kind::kNull:
        slot.kind = Kind::kNull;
        break;
      case JsonValue::Kind::kBool:
        slot.kind = Kind::kBool;
        slot.boolean = value.boolean;
        break;
      case JsonValue::Kind::kInteger:
        slot.kind = Kind::kInteger;
        slot.integer = value.integer;
        break;
      case JsonValue::Kind::kUnsigned:
        slot.kind = Kind::kUnsigned;
        slot.unsigned_integer = value.unsigned_integer;
        break;
      case JsonValue::Kind::kFloat:
        slot.kind = Kind::kFloat;
        slot.floating = value.floating;
        slot.text.assign(value.text);
        break;
      case JsonValue::Kind::kString:
        slot.kind = Kind::kString;
        slot.text.assign(value.text);
        break;
      case JsonValue::Kind::kObject:
      case JsonValue::Kind::kArray:
        slot.kind = Kind::kNested;
        slot.text.assign(value.text);
        slot.document.reset();
        break;
    }
  }

  std::vector<Value> values_;
};

bool is_empty(const Value& value) {
  return value.kind == Kind::kAbsent || value.kind == Kind::kNull;
}

// Typed reads of one field into its member: false for a value of the wrong kind or out of the
// member's range. An empty (absent or null) value is left to the caller.
bool read_value(const Value& value, std::string& out) {
  if (value.kind != Kind::kString) {
    return false;
  }
  out = value.text;
  return true;
}

bool read_value(const Value& value, bool& out) {
  if (value.kind != Kind::kBool) {
    return false;
  }
  out = value.boolean;
  return true;
}

template <typename Integer>
bool read_integer(const Value& value, Integer& out) {
  if (value.kind == Kind::kUnsigned && std::in_range<Integer>(value.unsigned_integer)) {
    out = static_cast<Integer>(value.unsigned_integer);
    return true;
  }
  if (value.kind == Kind::kInteger && std::in_range<Integer>(value.integer)) {
    out = static_cast<Integer>(value.integer);
    return true;
  }
  return false;
}

bool read_value(const Value& value, std::uint64_t& out) {
  return read_integer(value, out);
}

bool read_value(const Value& value, std::int32_t& out) {
  return read_integer(value, out);
}

// The strings that stand for the numbers JSON lacks.
std::optional<double> non_finite(std::string_view text) {
  if (text == "nan") {
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (text == "inf") {
    return std::numeric_limits<double>::infinity();
  }
  if (text == "-inf") {
    return -std::numeric_limits<double>::infinity();
  }
  return std::nullopt;
}

bool read_value(const Value& value, double& out) {
  switch (value.kind) {
    case Kind::kInteger:
      out = static_cast<double>(value.integer);
      return true;
    case Kind::kUnsigned:
      out = static_cast<double>(value.unsigned_integer);
      return true;
    case Kind::kFloat:
      out = value.floating;
      return true;
    case Kind::kString:
      if (const std::optional<double> number = non_finite(value.text)) {
        out = *number;
        return true;
      }
      return false;
    default:
      return false;
  }
}

bool read_value(const Value& value, std::vector<std::string>& out) {
  if (value.kind != Kind::kNested || !nested(value).is_array()) {
    return false;
  }
  out.clear();
  for (const Json& item : nested(value)) {
    if (!item.is_string()) {
      return false;
    }
    out.push_back(item.get<std::string>());
  }
  return true;
}

bool read_value(const Value& value, SolverFile& out) {
  if (value.kind != Kind::kNested || !nested(value).is_object()) {
    return false;
  }
  const Json& object = nested(value);
  const auto path = object.find("path");
  if (path == object.end() || !path->is_string()) {
    return false;
  }
  out.path = path->get<std::string>();
  const auto size = object.find("size");
  if (size != object.end() && !size->is_null()) {
    if (!size->is_number_unsigned()) {
      return false;
    }
    out.size = size->get<std::uint64_t>();
  }
  const auto sha256 = object.find("sha256");
  if (sha256 != object.end() && !sha256->is_null()) {
    if (!sha256->is_string()) {
      return false;
    }
    out.sha256 = sha256->get<std::string>();
  }
  return true;
}

bool read_value(const Value& value, MachineFacts& out) {
  return value.kind == Kind::kNested && read_machine(nested(value), out);
}

bool read_value(const Value& value, StatusCounts& out) {
  if (value.kind != Kind::kNested || !nested(value).is_object()) {
    return false;
  }
  const Json& counts = nested(value);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto count = counts.find(kCountNames[i]);
    if (count == counts.end() || !count->is_number_unsigned()) {
      return false;
    }
    out[i] = count->get<std::uint64_t>();
  }
  return true;
}

bool read_value(const Value& value, Routes& out) {
  return value.kind == Kind::kNested && read_routes(value.text, out);
}

bool read_value(const Value& value, std::vector<TrajectoryPoint>& out) {
  return value.kind == Kind::kNested && read_trajectory(value.text, out);
}

template <typename T>
bool read_value(const Value& value, std::optional<T>& out) {
  T read{};
  if (!read_value(value, read)) {
    return false;
  }
  out = std::move(read);
  return true;
}

// Fills a record from the slots of its field list, visited in the list's order; `ok` turns false
// at the first field that a well-formed record could not hold.
struct FieldReader {
  const LineFields& fields;
  const std::vector<std::size_t>& slots;
  std::size_t next = 0;
  bool ok = true;

  template <typename T>
  void operator()(const char*, T& member, Need need) {
    const Value& value = fields[slots[next++]];
    if (is_empty(value)) {
      ok = ok && need == Need::kOptional;
      return;
    }
    ok = ok && read_value(value, member);
  }
};

// The format's value as JSON text, to name it in the error; null for a record without one.
std::string format_text(const Value& value) {
  switch (value.kind) {
    case Kind::kAbsent:
    case Kind::kNull:
      return "null";
    case Kind::kBool:
      return value.boolean ? "true" : "false";
    case Kind::kInteger:
      return std::to_string(value.integer);
    case Kind::kUnsigned:
      return std::to_string(value.unsigned_integer);
    case Kind::kFloat:
      return value.text;
    case Kind::kString:
      return Json(value.text).dump(-1, ' ', false, Json::error_handler_t::replace);
    case Kind::kNested:
      return value.text.starts_with('{') ? "{...}" : "[...]";
  }
  return "null";
}

bool is_known_format(const Value& value) {
  return value.kind == Kind::kUnsigned && value.unsigned_integer == kJournalFormat;
}

template <typename Record, typename VisitFields>
JournalLine read_record(const LineFields& fields, const std::vector<std::size_t>& slots,
                        VisitFields visit_fields) {
  Record record;
  FieldReader reader{fields, slots};
  visit_fields(record, reader);
  if (!reader.ok) {
    return MalformedLine{};
  }
  return record;
}

JournalLine run_record(const LineFields& fields) {
  JournalLine line = read_record<RunRecord>(
      fields, FieldNames::get().run_slots(),
      [](RunRecord& record, FieldReader& reader) { visit_run_fields(record, reader); });
  auto* run = std::get_if<RunRecord>(&line);
  if (run == nullptr) {
    return line;
  }
  // A success has its two numbers; a record claiming otherwise was not written by us.
  if (!run->error && (!run->vehicles || !run->distance)) {
    return MalformedLine{};
  }
  if (run->name.empty() && is_empty(fields[FieldNames::get().slot("name")])) {
    run->name = run->key;
  }
  return line;
}

bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

JournalLine parse_with(LineFields& fields, std::string_view line) {
  if (is_blank(line)) {
    return OtherLine{};
  }
  if (!fields.read(line)) {
    return MalformedLine{};
  }
  const Value& type = fields[FieldNames::kType];
  if (type.kind != Kind::kString) {
    return MalformedLine{};
  }
  const Value& format = fields[FieldNames::kFormat];
  const bool states_format = format.kind != Kind::kAbsent;
  // Every benchmark record states its format; a record of another one cannot be understood.
  if ((states_format || type.text == "benchmark") && !is_known_format(format)) {
    return UnknownFormat{format_text(format)};
  }
  if (type.text == "run") {
    return run_record(fields);
  }
  if (type.text == "benchmark") {
    return read_record<BenchmarkRecord>(fields, FieldNames::get().benchmark_slots(),
                                        [](BenchmarkRecord& record, FieldReader& reader) {
                                          visit_benchmark_fields(record, reader);
                                        });
  }
  if (type.text == "end") {
    return read_record<EndRecord>(
        fields, FieldNames::get().end_slots(),
        [](EndRecord& record, FieldReader& reader) { visit_end_fields(record, reader); });
  }
  return OtherLine{};
}

}  // namespace

struct JournalLineParser::Fields {
  LineFields fields;
};

JournalLineParser::JournalLineParser() : fields_(std::make_unique<Fields>()) {}

JournalLineParser::~JournalLineParser() = default;

JournalLine JournalLineParser::parse(std::string_view line) {
  return parse_with(fields_->fields, line);
}

JournalLine parse_journal_line(std::string_view line) {
  return JournalLineParser().parse(line);
}

}  // namespace sorvik
