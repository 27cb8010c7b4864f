/*
 * Reads a journal of one JSON record per line and hands the records to the visitor as typed
 * structs. read_journal opens the input, read_journal_fd cuts the bytes into lines, and
 * LineDispatcher parses a line and picks the callback. Parsing has two stages: LineFields catches
 * the top-level values while the JSON parser runs, then a FieldReader checks their kinds as a
 * record is filled. A malformed line costs a warning at most, while an unknown format or a failed
 * open or read ends the reading with an error. The field slots are reused from line to line, so
 * records copy what they keep.
 */
#include "results/journal_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <vector>

#include "instance_names.h"
#include "platform/fd.h"
#include "platform/os.h"
#include "platform/retry.h"

namespace sorvik {

namespace {

// The top-level fields of every record type that a reader looks at. Records are flat apart from
// the benchmark's "solver" and "argv" and the end's "counts", which no report needs.
enum class Field : std::uint8_t {
  // The enumerators index the value slots. A new field also needs its JSON name in field_names(),
  // or its slot stays absent.
  kType,
  kFormat,
  kId,
  kStarted,
  kHost,
  kHarness,
  kRuns,
  kBenchmark,
  kIndex,
  kInstance,
  kInstanceSha256,
  kName,
  kKey,
  kGroup,
  kSeed,
  kTimeLimit,
  kInitialMethod,
  kSolverSha256,
  kExitCode,
  kVehicles,
  kDistance,
  kMainIters,
  kGesRuns,
  kGesInnerIters,
  kRuntimeS,
  kError,
  kBksVehicles,
  kBksDistance,
  kStatus,
  kStderrTail,
  kResumed,
  kResumedFrom,
  kFinished,
  kExitStatus,
  kInterrupted,
  // Not a field: it gives the number of slots and, as the current field, stands for a name that no
  // reader asks for.
  kCount,
};
constexpr std::size_t kFieldCount = static_cast<std::size_t>(Field::kCount);

// Built on the first call and kept. The keys are views of string literals, which live as long as
// the program.
const std::unordered_map<std::string_view, Field>& field_names() {
  static const std::unordered_map<std::string_view, Field> names = {
      {"type", Field::kType},
      {"format", Field::kFormat},
      {"id", Field::kId},
      {"started", Field::kStarted},
      {"host", Field::kHost},
      {"harness", Field::kHarness},
      {"runs", Field::kRuns},
      {"benchmark", Field::kBenchmark},
      {"index", Field::kIndex},
      {"instance", Field::kInstance},
      {"instance_sha256", Field::kInstanceSha256},
      {"name", Field::kName},
      {"key", Field::kKey},
      {"group", Field::kGroup},
      {"seed", Field::kSeed},
      {"time_limit", Field::kTimeLimit},
      {"initial_method", Field::kInitialMethod},
      {"solver_sha256", Field::kSolverSha256},
      {"exit_code", Field::kExitCode},
      {"vehicles", Field::kVehicles},
      {"distance", Field::kDistance},
      {"main_iters", Field::kMainIters},
      {"ges_runs", Field::kGesRuns},
      {"ges_inner_iters", Field::kGesInnerIters},
      {"runtime_s", Field::kRuntimeS},
      {"error", Field::kError},
      {"bks_vehicles", Field::kBksVehicles},
      {"bks_distance", Field::kBksDistance},
      {"status", Field::kStatus},
      {"stderr_tail", Field::kStderrTail},
      {"resumed", Field::kResumed},
      {"resumed_from", Field::kResumedFrom},
      {"finished", Field::kFinished},
      {"exit_status", Field::kExitStatus},
      {"interrupted", Field::kInterrupted},
  };
  return names;
}

// Absent and null are kept apart because of the format field: a record may lack it at first, but a
// null there is an unknown format.
enum class Kind : std::uint8_t {
  kAbsent,
  kNull,
  kBool,
  kInteger,   // negative
  kUnsigned,  // zero or positive
  kFloat,
  kString,
  kObject,
  kArray,
};

// Just the member that goes with `kind` means anything. The others may hold leftovers of earlier
// lines, as a reset changes the kind alone.
struct Value {
  Kind kind = Kind::kAbsent;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  double floating = 0.0;
  std::string text;  // a string's content, or a float's spelling
};

// Collects the top-level fields of one line as the parser meets them, into slots that keep
// their string buffers from line to line. Handing the parser a handler instead of building a
// document keeps reading fast enough for journals of millions of runs.
class LineFields {
 public:
  using Json = nlohmann::json;

  // Needed before every line: a parse that failed halfway leaves a depth and a current field that
  // would misplace the next line's values.
  void reset() {
    for (Value& value : values_) {
      value.kind = Kind::kAbsent;
    }
    depth_ = 0;
    current_ = Field::kCount;
  }

  // The field must not be kCount, which would index past the last slot.
  const Value& operator[](Field field) const { return values_[static_cast<std::size_t>(field)]; }

  // This and the following public functions are the parser's SAX events; returning false from one
  // of them stops the parse.
  bool null() { return set(Kind::kNull); }
  bool boolean(bool value) {
    if (Value* slot = current_slot()) {
      slot->boolean = value;
    }
    return set(Kind::kBool);
  }
  bool number_integer(Json::number_integer_t value) {
    if (Value* slot = current_slot()) {
      slot->integer = value;
    }
    return set(Kind::kInteger);
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    if (Value* slot = current_slot()) {
      slot->unsigned_integer = value;
    }
    return set(Kind::kUnsigned);
  }
  bool number_float(Json::number_float_t value, const Json::string_t& spelling) {
    if (Value* slot = current_slot()) {
      slot->floating = value;
      // Kept so that an error can show a format such as 1.0 just as the journal spells it.
      slot->text = spelling;
    }
    return set(Kind::kFloat);
  }
  bool string(Json::string_t& value) {
    if (Value* slot = current_slot()) {
      // The parser clears its buffer before the next token, so taking it costs nothing.
      slot->text.swap(value);
    }
    return set(Kind::kString);
  }
  // JSON text has no binary values; the parser's interface asks for the function all the same.
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) {
    // At depth 0 this is the record's own brace; at depth 1 it is a field's value. The kind has to
    // be recorded before the depth goes up, since set() reaches a slot at depth 1 only.
    if (depth_ == 1) {
      set(Kind::kObject);
    }
    ++depth_;
    return true;
  }
  bool key(Json::string_t& name) {
    // Names inside nested objects are ignored: in {"solver":{"id":"x"}} the inner "id" must not
    // fill the benchmark's own id.
    if (depth_ == 1) {
      const auto& names = field_names();
      const auto found = names.find(name);
      // If a name occurs twice at the top level, both values go to the same slot and the later one
      // stays.
      current_ = found == names.end() ? Field::kCount : found->second;
    }
    return true;
  }
  bool end_object() {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) {
    if (depth_ == 0) {
      return false;  // a record is an object
    }
    if (depth_ == 1) {
      set(Kind::kArray);
    }
    ++depth_;
    return true;
  }
  bool end_array() {
    --depth_;
    return true;
  }
  // Reports bad JSON through the return value of sax_parse, without an exception.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  // Null for nested values and for unknown names, so the value events can pass both over in the
  // same way.
  Value* current_slot() {
    if (depth_ != 1 || current_ == Field::kCount) {
      return nullptr;
    }
    return &values_[static_cast<std::size_t>(current_)];
  }

  // Records the kind of a value at the top level; values nested deeper are passed over. A bare
  // value where an object should start is not a record.
  bool set(Kind kind) {
    if (depth_ == 0) {
      return false;
    }
    if (Value* slot = current_slot()) {
      slot->kind = kind;
    }
    return true;
  }

  std::array<Value, kFieldCount> values_;
  // 0 outside the record, 1 among its own fields, higher inside nested values.
  int depth_ = 0;
  Field current_ = Field::kCount;
};

// Typed access to the fields of one line. A field of the wrong kind clears `ok`, which makes
// the line malformed; absent and null both read as an empty optional.
struct FieldReader {
  // A reference to the shared slots, so a reader is of use just until the next line is parsed.
  const LineFields& fields;
  // Once cleared it stays cleared, so a record can read all its fields in a row and check once at
  // the end.
  bool ok = true;

  bool is_empty(const Value& value) const {
    return value.kind == Kind::kAbsent || value.kind == Kind::kNull;
  }

  // Returns a copy and leaves the slot its buffer for the next line.
  std::optional<std::string> text(Field field) {
    const Value& value = fields[field];
    if (is_empty(value)) {
      return std::nullopt;
    }
    if (value.kind != Kind::kString) {
      ok = false;
      return std::nullopt;
    }
    return value.text;
  }

  // Absent and null fail here as well as a wrong kind; an empty string passes.
  std::string required_text(Field field) {
    std::optional<std::string> value = text(field);
    if (!value) {
      ok = false;
      return {};
    }
    return std::move(*value);
  }

  // Refuses negative numbers and anything spelled as a float, 3.0 included.
  std::optional<std::uint64_t> unsigned_number(Field field) {
    const Value& value = fields[field];
    if (is_empty(value)) {
      return std::nullopt;
    }
    if (value.kind != Kind::kUnsigned) {
      ok = false;
      return std::nullopt;
    }
    return value.unsigned_integer;
  }

  std::optional<std::int64_t> integer(Field field) {
    const Value& value = fields[field];
    if (is_empty(value)) {
      return std::nullopt;
    }
    if (value.kind == Kind::kInteger) {
      return value.integer;
    }
    // The parser reports non-negative numbers as unsigned, so an ordinary 0 or 12 arrives here.
    // 9223372036854775807 is the largest accepted; one more would not fit and makes the line
    // malformed.
    if (value.kind == Kind::kUnsigned &&
        value.unsigned_integer <= std::uint64_t{std::numeric_limits<std::int64_t>::max()}) {
      return static_cast<std::int64_t>(value.unsigned_integer);
    }
    ok = false;
    return std::nullopt;
  }

  // A number of any spelling; JSON has no non-finite numbers, so those come as the strings
  // "nan", "inf" and "-inf".
  std::optional<double> real(Field field) {
    const Value& value = fields[field];
    switch (value.kind) {
      case Kind::kAbsent:
      case Kind::kNull:
        return std::nullopt;
      case Kind::kInteger:
        return static_cast<double>(value.integer);
      case Kind::kUnsigned:
        return static_cast<double>(value.unsigned_integer);
      case Kind::kFloat:
        return value.floating;
      // The three spellings must match exactly; any other string, "NaN" among them, leaves the
      // switch and clears `ok`.
      case Kind::kString:
        if (value.text == "nan") {
          return std::numeric_limits<double>::quiet_NaN();
        }
        if (value.text == "inf") {
          return std::numeric_limits<double>::infinity();
        }
        if (value.text == "-inf") {
          return -std::numeric_limits<double>::infinity();
        }
        break;
      default:
        break;
    }
    ok = false;
    return std::nullopt;
  }

  // Absent and null both read as false, so a writer may leave the field out.
  bool flag(Field field) {
    const Value& value = fields[field];
    if (is_empty(value)) {
      return false;
    }
    if (value.kind != Kind::kBool) {
      ok = false;
      return false;
    }
    return value.boolean;
  }
};

// The format's value as JSON text, to name it in the error.
std::string format_text(const Value& value) {
  switch (value.kind) {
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
      // The dump adds quotes, which tells the string "2" from the number 2 in the message. Invalid
      // UTF-8 is replaced, as the default handler would throw.
      return nlohmann::json(value.text)
          .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The contents of nested values are not kept, so a placeholder has to do.
    case Kind::kObject:
      return "{...}";
    case Kind::kArray:
      return "[...]";
    case Kind::kAbsent:
      break;
  }
  return "none";
}

// The kind counts too: the right number written as a float or a string is still an unknown format.
bool is_known_format(const Value& value) {
  return value.kind == Kind::kUnsigned &&
         value.unsigned_integer == static_cast<std::uint64_t>(kJournalFormat);
}

JournalLine benchmark_record(const LineFields& fields) {
  // parse_with has already turned away formats that are present but unknown, so what this catches
  // is a benchmark record with no format at all.
  if (!is_known_format(fields[Field::kFormat])) {
    return MalformedLine{};  // every benchmark record states its format
  }
  FieldReader read{fields};
  JournalBenchmark record;
  record.id = read.required_text(Field::kId);
  record.started = read.text(Field::kStarted);
  record.host = read.text(Field::kHost);
  record.harness = read.text(Field::kHarness);
  record.time_limit = read.unsigned_number(Field::kTimeLimit);
  record.runs = read.unsigned_number(Field::kRuns);
  // The id is the one field a benchmark record must have; the others may be missing but not of a
  // wrong kind.
  if (!read.ok) {
    return MalformedLine{};
  }
  return record;
}

JournalLine run_record(const LineFields& fields) {
  FieldReader read{fields};
  JournalRun run;
  run.benchmark = read.required_text(Field::kBenchmark);
  run.index = read.unsigned_number(Field::kIndex);
  run.instance = read.text(Field::kInstance);
  run.instance_sha256 = read.text(Field::kInstanceSha256);
  run.name = read.required_text(Field::kName);
  const std::optional<std::string> key = read.text(Field::kKey);
  // A record without a key gets the one derived from its name, so it can still be grouped with
  // other runs of its instance.
  run.key = key ? *key : instance_key(run.name);
  run.group = read.text(Field::kGroup);
  run.seed = read.unsigned_number(Field::kSeed);
  run.time_limit = read.unsigned_number(Field::kTimeLimit);
  run.initial_method = read.text(Field::kInitialMethod);
  run.solver_sha256 = read.text(Field::kSolverSha256);
  run.exit_code = read.integer(Field::kExitCode);
  run.vehicles = read.integer(Field::kVehicles);
  run.distance = read.real(Field::kDistance);
  run.main_iters = read.unsigned_number(Field::kMainIters);
  run.ges_runs = read.unsigned_number(Field::kGesRuns);
  run.ges_inner_iters = read.unsigned_number(Field::kGesInnerIters);
  const std::optional<double> runtime = read.real(Field::kRuntimeS);
  run.error = read.text(Field::kError);
  run.bks_vehicles = read.integer(Field::kBksVehicles);
  run.bks_distance = read.real(Field::kBksDistance);
  run.status = read.text(Field::kStatus);
  run.stderr_tail = read.text(Field::kStderrTail);
  run.resumed = read.flag(Field::kResumed);
  run.resumed_from = read.text(Field::kResumedFrom);
  run.finished = read.text(Field::kFinished);
  // The runtime is required, but real() leaves `ok` set when it is absent or null, so it needs a
  // test of its own.
  if (!read.ok || !runtime) {
    return MalformedLine{};
  }
  run.runtime_s = *runtime;
  return run;
}

// Requires just the benchmark's id; the details of how it ended are optional.
JournalLine end_record(const LineFields& fields) {
  FieldReader read{fields};
  JournalEnd record;
  record.benchmark = read.required_text(Field::kBenchmark);
  record.finished = read.text(Field::kFinished);
  record.exit_status = read.integer(Field::kExitStatus);
  record.interrupted = read.text(Field::kInterrupted);
  if (!read.ok) {
    return MalformedLine{};
  }
  return record;
}

// Includes the carriage return, so an empty line with a Windows line ending is blank and not
// malformed.
bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

JournalLine parse_with(LineFields& fields, std::string_view line) {
  if (is_blank(line)) {
    return BlankLine{};
  }
  fields.reset();
  // The parser takes exactly one JSON value, so anything but white space after the record makes
  // the line malformed.
  if (!LineFields::Json::sax_parse(line.begin(), line.end(), &fields)) {
    return MalformedLine{};
  }
  const Value& format = fields[Field::kFormat];
  // Comes before the type check, so that a record of another format stops the reading even if its
  // type is unknown here; the other way round it would pass as a malformed line and be skipped.
  if (format.kind != Kind::kAbsent && !is_known_format(format)) {
    return UnknownFormat{format_text(format)};
  }
  const Value& type = fields[Field::kType];
  if (type.kind != Kind::kString) {
    return MalformedLine{};
  }
  if (type.text == "run") {
    return run_record(fields);
  }
  if (type.text == "benchmark") {
    return benchmark_record(fields);
  }
  if (type.text == "end") {
    return end_record(fields);
  }
  return MalformedLine{};
}

// Hands one line's record on; an error for a record of an unknown format.
class LineDispatcher {
 public:
  // Keeps references to both arguments, which must outlive the dispatcher.
  LineDispatcher(const std::string& label, const JournalVisitor& visitor)
      : label_(label), visitor_(visitor) {}

  std::optional<Error> dispatch(std::string_view line) {
    // Blank and malformed lines count too, so place() gives the line's position in the journal,
    // starting at 1.
    ++line_number_;
    JournalLine record = parse_with(fields_, line);
    if (auto* run = std::get_if<JournalRun>(&record)) {
      // Callbacks are optional: records of a kind the visitor leaves unset are parsed and then
      // dropped.
      if (visitor_.on_run) {
        visitor_.on_run(*run);
      }
    } else if (auto* benchmark = std::get_if<JournalBenchmark>(&record)) {
      if (visitor_.on_benchmark) {
        visitor_.on_benchmark(*benchmark);
      }
    } else if (auto* end = std::get_if<JournalEnd>(&record)) {
      if (visitor_.on_end) {
        visitor_.on_end(*end);
      }
    } else if (auto* unknown = std::get_if<UnknownFormat>(&record)) {
      // The one outcome that returns an error; the caller stops reading at this line.
      return Error{place() + ": unknown journal format " + unknown->format};
    } else if (std::holds_alternative<MalformedLine>(record) && visitor_.on_warning) {
      visitor_.on_warning("[warning] " + place() + ": malformed journal line skipped");
    }
    return std::nullopt;
  }

 private:
  std::string place() const { return label_ + ":" + std::to_string(line_number_); }

  const std::string& label_;
  const JournalVisitor& visitor_;
  LineFields fields_;
  std::uint64_t line_number_ = 0;
};

// 1048576 bytes per read. It does not limit the length of a line, since a longer one gathers in
// `partial`.
constexpr std::size_t kReadChunk = 1 << 20;

}  // namespace

// Sets up fresh slots for the one line, so it keeps no state between calls but does not reuse
// buffers as the dispatcher does.
JournalLine parse_journal_line(std::string_view line) {
  LineFields fields;
  return parse_with(fields, line);
}

// Reads from the descriptor's current position to the end and leaves closing it to the caller.
Result<Done> read_journal_fd(int fd, const std::string& label, const JournalVisitor& visitor) {
  LineDispatcher dispatcher(label, visitor);
  std::vector<char> chunk(kReadChunk);
  // The start of a line that a read cut off; whole lines are parsed where they lie in the chunk.
  std::string partial;
  for (;;) {
    const ssize_t got = retry_on_eintr([&] { return ::read(fd, chunk.data(), chunk.size()); });
    if (got < 0) {
      return Error{"failed to read journal " + label + ": " + os_error_text(errno)};
    }
    if (got == 0) {
      break;
    }
    const char* begin = chunk.data();
    const char* const end = begin + got;
    while (begin < end) {
      const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', end - begin));
      // With reads ending in {"type":"ru and starting with n"}, the first piece waits in `partial`
      // and the next newline completes it. A line that spans several chunks grows there in the
      // same way.
      if (newline == nullptr) {
        partial.append(begin, end);
        break;
      }
      std::string_view line(begin, static_cast<std::size_t>(newline - begin));
      if (!partial.empty()) {
        partial.append(line);
        // From here the view points into `partial`, which therefore must not be cleared until the
        // line has been dispatched.
        line = partial;
      }
      std::optional<Error> failure = dispatcher.dispatch(line);
      partial.clear();
      if (failure) {
        return *failure;
      }
      begin = newline + 1;
    }
  }
  // A last line without its line break: whole if it parses, else what a killed writer left.
  if (!partial.empty()) {
    // A cut-off record fails to parse and ends as a warning, so a journal whose writer was stopped
    // can still be read.
    if (std::optional<Error> failure = dispatcher.dispatch(partial)) {
      return *failure;
    }
  }
  return Done{};
}

Result<Done> read_journal(const std::string& path, const JournalVisitor& visitor) {
  // A lone dash means standard input, which this function did not open and does not close. A file
  // of that name can be given as ./- instead.
  if (path == "-") {
    return read_journal_fd(STDIN_FILENO, std::string(kStandardInputLabel), visitor);
  }
  // The close-on-exec flag keeps the descriptor from leaking into programs the process may start.
  const UniqueFd fd(retry_on_eintr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
  if (!fd.valid()) {
    return Error{"failed to open journal " + path + ": " + os_error_text(errno)};
  }
  return read_journal_fd(fd.get(), path, visitor);
}

}  // namespace sorvik
