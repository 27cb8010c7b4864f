/*
 * Loads an instance file and refuses it with a message unless its structure is sound and each
 * request can be served by a vehicle of its own. The text is split into numbered lines, then the
 * header and the task rows are parsed, and after that come the distance matrix and the checks
 * across tasks. Those checks run last because a link may point to a later row and because they use
 * sibling fields as indexes, which the row checks have put in range. Helpers that return a string
 * use the empty one for success; their callers add file and line.
 */
#include "instance.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace dravon {

namespace {

// The text is a view into the buffer being parsed, so a Line must not outlive that buffer.
struct Line {
  int number = 0;  // 1-based, as an editor shows it
  std::string_view text;
};

std::string located(const std::string& file, int line, const std::string& message) {
  return file + ":" + std::to_string(line) + ": " + message;
}

// Splits on '\n' and drops a '\r' before it, so files written on any system read the
// same. Trailing blank lines are dropped: a missing or doubled final newline is not an
// error worth stopping a benchmark for.
std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t begin = 0;
  int number = 1;
  // With `<=`, a text that ends in a newline yields one more empty line, and an empty text yields
  // one as well. The trimming below removes both, so an empty file comes back as no lines.
  while (begin <= text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = text.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(Line{number, line});
    if (end == text.size()) {
      break;
    }
    begin = end + 1;
    ++number;
  }
  // Only the end is trimmed. Blank lines in the middle stay, so that parse_instance can report
  // them by number.
  while (!lines.empty() && lines.back().text.find_first_not_of(" \t") == std::string_view::npos) {
    lines.pop_back();
  }
  return lines;
}

// Fields are separated by tabs in the published files; runs of spaces are accepted as
// well because hand-edited copies often contain them.
std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  while (pos < line.size()) {
    const std::size_t begin = line.find_first_not_of(" \t", pos);
    if (begin == std::string_view::npos) {
      break;
    }
    std::size_t end = line.find_first_of(" \t", begin);
    if (end == std::string_view::npos) {
      end = line.size();
    }
    fields.push_back(line.substr(begin, end - begin));
    pos = end;
  }
  return fields;
}

// Accepts one optional sign followed by digits. A sign alone fails, and `out` is written only on
// success.
bool parse_integer(std::string_view token, long long& out) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < token.size() && (token[pos] == '-' || token[pos] == '+')) {
    negative = token[pos] == '-';
    ++pos;
  }
  if (pos == token.size()) {
    return false;
  }
  long long value = 0;
  for (; pos < token.size(); ++pos) {
    const char c = token[pos];
    if (c < '0' || c > '9') {
      return false;
    }
    value = value * 10 + (c - '0');
    // Testing after each digit keeps the value from overflowing however long the token is. This
    // relies on ten times kMaxMagnitude plus 9 fitting in a long long.
    if (value > kMaxMagnitude) {
      return false;
    }
  }
  out = negative ? -value : value;
  return true;
}

// Parses a line of exactly `count` integers into `values`; returns an error message or "".
std::string parse_numbers(std::string_view text, std::size_t count,
                          std::vector<long long>& values) {
  const std::vector<std::string_view> fields = split_fields(text);
  if (fields.size() != count) {
    return "expected " + std::to_string(count) + " fields, found " + std::to_string(fields.size());
  }
  values.assign(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    if (!parse_integer(fields[i], values[i])) {
      return "field " + std::to_string(i + 1) + " ('" + std::string(fields[i]) +
             "') is not an integer within +-" + std::to_string(kMaxMagnitude);
    }
  }
  return {};
}

// The fields are vehicles, capacity and speed in that order. A capacity of 0 passes here, but
// check_servable then accepts only requests with zero demand.
std::string check_header(const std::vector<long long>& v) {
  if (v[0] < 1) {
    return "the number of vehicles must be positive";
  }
  if (v[1] < 0) {
    return "the vehicle capacity must not be negative";
  }
  if (v[2] < 0) {
    return "the speed must not be negative";
  }
  return {};
}

std::string check_task_fields(const Task& task, int task_count) {
  if (task.earliest > task.latest) {
    return "earliest time " + std::to_string(static_cast<long long>(task.earliest)) +
           " is after latest time " + std::to_string(static_cast<long long>(task.latest));
  }
  if (task.service < 0.0) {
    return "service time must not be negative";
  }
  // Zero is in range because it means "no sibling". check_links indexes the task list with these
  // fields unchecked, so it depends on this test.
  if (task.pickup < 0 || task.pickup >= task_count || task.delivery < 0 ||
      task.delivery >= task_count) {
    return "sibling index out of range 0.." + std::to_string(task_count - 1);
  }
  return {};
}

std::string check_depot(const Task& depot) {
  if (depot.demand != 0 || depot.pickup != 0 || depot.delivery != 0) {
    return "the depot (task 0) must have demand 0 and sibling fields 0";
  }
  return {};
}

// The sibling links must pair every pickup with exactly one delivery and back.
std::string check_links(const std::vector<Task>& tasks, const Task& task) {
  // True when both fields are zero or both are set. As pickup and delivery, 0 and 7 describe a
  // pickup, 3 and 0 a delivery, while 0 and 0 or 3 and 7 are refused.
  if ((task.pickup == 0) == (task.delivery == 0)) {
    return "task " + std::to_string(task.id) +
           " must name exactly one of a pickup or a delivery sibling";
  }
  if (task.delivery != 0) {
    const Task& sibling = tasks[static_cast<std::size_t>(task.delivery)];
    // Asking for the link back also catches a task that names itself and two pickups that share a
    // delivery, because the delivery can name only one of them.
    if (sibling.pickup != task.id || sibling.delivery != 0) {
      return "pickup " + std::to_string(task.id) + " names delivery " + std::to_string(sibling.id) +
             ", which does not name it back as its pickup";
    }
    // The delivery must undo the pickup exactly: 10 needs -10. Testing from the pickup side is
    // enough, since every delivery that passes its own link check is named by a pickup.
    if (task.demand < 0 || sibling.demand != -task.demand) {
      return "pickup " + std::to_string(task.id) + " has demand " + std::to_string(task.demand) +
             " but its delivery " + std::to_string(sibling.id) + " has demand " +
             std::to_string(sibling.demand);
    }
    return {};
  }
  const Task& sibling = tasks[static_cast<std::size_t>(task.pickup)];
  if (sibling.delivery != task.id || sibling.pickup != 0) {
    return "delivery " + std::to_string(task.id) + " names pickup " + std::to_string(sibling.id) +
           ", which does not name it back as its delivery";
  }
  return {};
}

// A request that no vehicle can serve on its own would make every solution infeasible;
// we reject such a file instead of searching forever.
std::string check_servable(const Instance& instance, const Task& pickup) {
  const Task& depot = instance.tasks[0];
  const Task& delivery = instance.tasks[static_cast<std::size_t>(pickup.delivery)];
  if (pickup.demand > instance.capacity) {
    return "request " + std::to_string(pickup.id) + " has demand " + std::to_string(pickup.demand) +
           " above the vehicle capacity " + std::to_string(instance.capacity);
  }
  // Drives depot, pickup, delivery and back, waiting whenever the vehicle is early. If it could be
  // at the pickup at 5 but the window opens at 20, service starts at 20; with service 10 and a leg
  // of 8, the delivery starts at 38 or when its own window opens.
  const double at_pickup =
      std::max(pickup.earliest, depot.earliest + depot.service + euclidean(depot, pickup));
  const double at_delivery =
      std::max(delivery.earliest, at_pickup + pickup.service + euclidean(pickup, delivery));
  const double back = at_delivery + delivery.service + euclidean(delivery, depot);
  if (at_pickup > pickup.latest || at_delivery > delivery.latest || back > depot.latest) {
    return "request " + std::to_string(pickup.id) +
           " cannot be served in time even by a vehicle of its own";
  }
  return {};
}

Result<Instance> parse_tasks(const std::vector<Line>& lines, const std::string& file,
                             Instance instance) {
  // The first line is the header, so task i is on lines[i + 1]; check_requests uses the same
  // offset.
  const int task_count = static_cast<int>(lines.size()) - 1;
  if (task_count < 1) {
    return Error{located(file, 2, "missing the depot line")};
  }
  if (task_count > kMaxTasks) {
    // Points at the first task too many. With the header at index 0, the allowed tasks end at
    // index kMaxTasks, and the count just tested shows that the next line exists.
    return Error{located(file, lines[static_cast<std::size_t>(kMaxTasks) + 1].number,
                         "more than " + std::to_string(kMaxTasks) + " tasks")};
  }
  std::vector<long long> v;
  for (int i = 0; i < task_count; ++i) {
    const Line& line = lines[static_cast<std::size_t>(i) + 1];
    std::string error = parse_numbers(line.text, 9, v);
    // Ids must run 0, 1, 2 and so on, because the rest of the code uses a task id directly as its
    // index in the task list.
    if (error.empty() && v[0] != i) {
      error = "task id " + std::to_string(v[0]) + " out of order, expected " + std::to_string(i);
    }
    Task task;
    if (error.empty()) {
      // The casts to int rely on kMaxMagnitude, which bounds every parsed field, fitting in an
      // int.
      task = Task{i,
                  static_cast<double>(v[1]),
                  static_cast<double>(v[2]),
                  static_cast<int>(v[3]),
                  static_cast<double>(v[4]),
                  static_cast<double>(v[5]),
                  static_cast<double>(v[6]),
                  static_cast<int>(v[7]),
                  static_cast<int>(v[8])};
      error = check_task_fields(task, task_count);
    }
    if (error.empty() && i == 0) {
      error = check_depot(task);
    }
    if (!error.empty()) {
      return Error{located(file, line.number, error)};
    }
    instance.tasks.push_back(task);
  }
  return instance;
}

// Stores the distances row by row: with three tasks, the one from 1 to 2 is at 1 * 3 + 2 = 5. All
// tasks must be loaded first, since the count sets the row length.
void fill_matrix(Instance& instance) {
  const std::size_t n = instance.tasks.size();
  instance.matrix.assign(n * n, 0.0);
  for (std::size_t a = 0; a < n; ++a) {
    for (std::size_t b = 0; b < n; ++b) {
      instance.matrix[a * n + b] = euclidean(instance.tasks[a], instance.tasks[b]);
    }
  }
}

Result<Done> check_requests(Instance& instance, const std::vector<Line>& lines,
                            const std::string& file) {
  for (const Task& task : instance.tasks) {
    if (task.id == 0) {
      continue;
    }
    const int line = lines[static_cast<std::size_t>(task.id) + 1].number;
    std::string error = check_links(instance.tasks, task);
    // The links are checked first because check_servable follows the delivery link to find the
    // second stop. Only pickups are tested, so each request is looked at once.
    if (error.empty() && task.delivery != 0) {
      error = check_servable(instance, task);
    }
    if (!error.empty()) {
      return Error{located(file, line, error)};
    }
    if (task.delivery != 0) {
      // Tasks are visited by id, so the pickups end up in file order, which the construction
      // heuristics take as their starting order.
      instance.pickups.push_back(task.id);
    }
  }
  return Done{};
}

}  // namespace

double euclidean(const Task& a, const Task& b) {
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

Result<Instance> parse_instance(std::string_view text, const std::string& file_name) {
  const std::vector<Line> lines = split_lines(text);
  if (lines.empty()) {
    return Error{located(file_name, 1, "empty file, expected 'vehicles capacity speed'")};
  }
  for (const Line& line : lines) {
    if (line.text.find_first_not_of(" \t") == std::string_view::npos) {
      return Error{located(file_name, line.number, "blank line")};
    }
  }
  std::vector<long long> header;
  std::string error = parse_numbers(lines[0].text, 3, header);
  if (error.empty()) {
    error = check_header(header);
  }
  if (!error.empty()) {
    return Error{located(file_name, lines[0].number, error)};
  }
  Instance instance;
  instance.name = file_name;
  instance.vehicles = static_cast<int>(header[0]);
  instance.capacity = static_cast<int>(header[1]);
  instance.speed = static_cast<int>(header[2]);
  Result<Instance> parsed = parse_tasks(lines, file_name, std::move(instance));
  if (!parsed.ok()) {
    return parsed;
  }
  fill_matrix(parsed.value());
  const Result<Done> checked = check_requests(parsed.value(), lines, file_name);
  if (!checked.ok()) {
    // The error has to be wrapped again, since the check returns a Result of another type than
    // this function.
    return Error{checked.error()};
  }
  return parsed;
}

Result<Instance> read_instance(const std::string& path) {
  std::error_code ignored;
  // Opening a directory as a stream can succeed on some systems, so it is ruled out first. The
  // overload with an error code does not throw; for a missing path it returns false, and the
  // failed open below reports it.
  if (std::filesystem::is_directory(path, ignored)) {
    return Error{path + ": is a directory, not an instance file"};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return Error{path + ": cannot open the file for reading"};
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) {
    return Error{path + ": read error"};
  }
  // The temporary string lives until parse_instance returns, which covers every view into it, and
  // the instance keeps no views.
  return parse_instance(buffer.str(), path);
}

}  // namespace dravon
