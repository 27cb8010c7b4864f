#include "benchmark/instance_file.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/fs.h"
#include "platform/text.h"

namespace sorvik {

namespace {

constexpr std::size_t kHeaderFields = 3;
constexpr std::size_t kTaskFields = 9;

std::string at_line(std::size_t number, const std::string& what) {
  return "line " + std::to_string(number) + ": " + what;
}

// Nearly every field of the published files is a whole number of a few digits: read as such it
// is exact and costs a tenth of parse_f64, which a check of a thousand-task instance would
// otherwise spend most of its time in. Anything else goes through parse_f64.
std::optional<double> parse_number(std::string_view text) {
  constexpr std::size_t kExactDigits = 15;  // below 2^53: every such whole number is a double
  const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  if (digits.empty() || digits.size() > kExactDigits ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return parse_f64(text);
  }
  std::uint64_t whole = 0;
  for (const char c : digits) {
    whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
  }
  const auto value = static_cast<double>(whole);
  return digits.size() == text.size() ? value : -value;
}

// The fields of a line, into a buffer kept from line to line. The published files are ASCII,
// whose white space is what these bytes are; any other line is split by the Unicode rule.
void split_fields(std::string_view line, std::vector<std::string_view>& fields) {
  if (!is_ascii(line)) {
    fields = split_whitespace(line);
    return;
  }
  fields.clear();
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && blank(line[at])) {
      ++at;
    }
    const std::size_t start = at;
    while (at < line.size() && !blank(line[at])) {
      ++at;
    }
    if (at > start) {
      fields.push_back(line.substr(start, at - start));
    }
  }
}

std::string field_error(std::size_t field, std::string_view text, const char* expected) {
  return "field " + std::to_string(field + 1) + " '" + utf8_lossy(text) + "' is not " + expected;
}

// The fields of one line, read in order; the first that does not read is the line's error.
class FieldReader {
 public:
  explicit FieldReader(const std::vector<std::string_view>& fields) : fields_(fields) {}

  std::uint64_t whole() {
    const std::optional<std::uint64_t> value = parse_u64(fields_[next_]);
    if (!value) {
      fail("a whole number");
    }
    ++next_;
    return value.value_or(0);
  }
  double number() {
    const std::optional<double> value = parse_number(fields_[next_]);
    if (!value || !std::isfinite(*value)) {
      fail("a finite number");
    }
    ++next_;
    return value.value_or(0.0);
  }
  const std::optional<std::string>& error() const { return error_; }

 private:
  void fail(const char* expected) {
    if (!error_) {
      error_ = field_error(next_, fields_[next_], expected);
    }
  }

  const std::vector<std::string_view>& fields_;
  std::size_t next_ = 0;
  std::optional<std::string> error_;
};

std::optional<std::string> read_header(const std::vector<std::string_view>& fields,
                                       PdptwInstance& instance) {
  if (fields.size() != kHeaderFields) {
    return "expected 'vehicles capacity speed', found " + std::to_string(fields.size()) + " fields";
  }
  FieldReader reader(fields);
  instance.fleet = reader.whole();
  instance.capacity = reader.number();
  reader.number();  // the speed: travel time is the distance whatever it says
  return reader.error();
}

std::optional<std::string> read_task(const std::vector<std::string_view>& fields,
                                     PdptwInstance& instance) {
  if (fields.size() != kTaskFields) {
    return "expected 'id x y demand earliest latest service pickup delivery', found " +
           std::to_string(fields.size()) + " fields";
  }
  FieldReader reader(fields);
  const std::uint64_t id = reader.whole();
  InstanceTask task;
  task.x = reader.number();
  task.y = reader.number();
  task.demand = reader.number();
  task.earliest = reader.number();
  task.latest = reader.number();
  task.service = reader.number();
  task.pickup = reader.whole();
  task.delivery = reader.whole();
  if (reader.error()) {
    return reader.error();
  }
  if (id != instance.tasks.size()) {
    return "task " + std::to_string(id) + " where task " + std::to_string(instance.tasks.size()) +
           " was expected";
  }
  instance.tasks.push_back(task);
  return std::nullopt;
}

// Its time window is one, and a pickup names a delivery that names it back, and the other way
// round.
std::optional<std::string> check_task(const PdptwInstance& instance, std::uint64_t id) {
  const InstanceTask& task = instance.tasks[id];
  const auto fault = [id](const std::string& what) { return "task " + std::to_string(id) + what; };
  if (task.earliest > task.latest) {
    return fault(" has its earliest time after its latest");
  }
  if (id == 0) {
    return std::nullopt;  // the depot is no request's
  }
  if (task.pickup != 0 && task.delivery != 0) {
    return fault(" is both a pickup and a delivery");
  }
  const std::uint64_t partner = task.pickup != 0 ? task.pickup : task.delivery;
  if (partner == 0) {
    return std::nullopt;
  }
  if (partner >= instance.tasks.size()) {
    return fault(" names task " + std::to_string(partner) + ", which the instance does not have");
  }
  if (partner == id) {
    return fault(" names itself as its partner");
  }
  const InstanceTask& other = instance.tasks[partner];
  if ((task.delivery != 0 ? other.pickup : other.delivery) != id) {
    return fault(" names task " + std::to_string(partner) + ", which does not name it back");
  }
  return std::nullopt;
}

std::optional<std::string> check_tasks(const PdptwInstance& instance) {
  for (std::uint64_t id = 0; id < instance.tasks.size(); ++id) {
    if (std::optional<std::string> fault = check_task(instance, id)) {
      return fault;
    }
  }
  return std::nullopt;
}

}  // namespace

Result<PdptwInstance> parse_instance(std::string_view text) {
  PdptwInstance instance;
  bool header = true;
  std::size_t number = 0;
  std::vector<std::string_view> fields;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    split_fields(line, fields);
    if (fields.empty()) {
      continue;
    }
    const std::optional<std::string> error =
        header ? read_header(fields, instance) : read_task(fields, instance);
    if (error) {
      return Error{at_line(number, *error)};
    }
    header = false;
  }
  if (instance.tasks.empty()) {
    return Error{header ? "no line 'vehicles capacity speed'" : "no depot"};
  }
  if (const std::optional<std::string> error = check_tasks(instance)) {
    return Error{*error};
  }
  return instance;
}

Result<PdptwInstance> read_instance_file(const std::string& path) {
  Result<std::string> content = read_whole_file(path);
  if (!content.ok()) {
    return Error{content.error()};
  }
  return parse_instance(content.value());
}

}  // namespace sorvik
