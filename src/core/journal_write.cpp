#include <cmath>
#include <nlohmann/json.hpp>

#include "core/journal.h"
#include "core/journal_machine.h"

namespace sorvik {

namespace {

// Ordered, so that a line reads in the order of the field lists.
using Json = nlohmann::ordered_json;

// JSON has no NaN or infinity; a string keeps them apart from a missing value (null).
Json to_json(double value) {
  if (std::isnan(value)) {
    return "nan";
  }
  if (std::isinf(value)) {
    return value > 0 ? "inf" : "-inf";
  }
  return value;
}

Json to_json(const std::string& value) {
  return value;
}

Json to_json(bool value) {
  return value;
}

Json to_json(std::uint64_t value) {
  return value;
}

Json to_json(std::int32_t value) {
  return value;
}

Json to_json(const std::vector<std::string>& values) {
  return values;
}

Json to_json(const SolverFile& file) {
  Json object;
  object["path"] = file.path;
  object["size"] = file.size ? Json(*file.size) : Json(nullptr);
  object["sha256"] = file.sha256 ? Json(*file.sha256) : Json(nullptr);
  return object;
}

Json to_json(const MachineFacts& machine) {
  return machine_json(machine);
}

Json to_json(const StatusCounts& counts) {
  Json object;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    object[kCountNames[i]] = counts[i];
  }
  return object;
}

Json to_json(const Routes& routes) {
  return routes;
}

// A point as [t, vehicles, distance]: a third of the text that an object with names would take.
Json to_json(const std::vector<TrajectoryPoint>& points) {
  Json array = Json::array();
  for (const TrajectoryPoint& point : points) {
    array.push_back(
        Json::array({to_json(point.t), to_json(point.vehicles), to_json(point.distance)}));
  }
  return array;
}

template <typename T>
Json to_json(const std::optional<T>& value) {
  return value ? to_json(*value) : Json(nullptr);
}

// Fills `line` from a record's field list.
struct FieldWriter {
  Json& line;

  template <typename T>
  void operator()(const char* name, const T& value, Need) const {
    line[name] = to_json(value);
  }
};

// The JSON library writes doubles in the shortest form that reads back to the same value.
std::string line_of(const Json& record) {
  return record.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string json_text(const Routes& routes) {
  return to_json(routes).dump();
}

std::string json_text(const std::vector<TrajectoryPoint>& trajectory) {
  return to_json(trajectory).dump();
}

std::string journal_line(const BenchmarkRecord& record) {
  Json line;
  line["type"] = "benchmark";
  line["format"] = kJournalFormat;
  visit_benchmark_fields(record, FieldWriter{line});
  return line_of(line);
}

std::string journal_line(const RunRecord& record) {
  Json line;
  line["type"] = "run";
  visit_run_fields(record, FieldWriter{line});
  return line_of(line);
}

std::string journal_line(const EndRecord& record) {
  Json line;
  line["type"] = "end";
  visit_end_fields(record, FieldWriter{line});
  return line_of(line);
}

}  // namespace sorvik
