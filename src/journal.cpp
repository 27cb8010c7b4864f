/*
 * Turns a benchmark's start, each of its runs and its end into one line of JSON apiece. Every
 * overload fills a record field by field, sends values that may be absent or not finite through
 * small helpers, and leaves the text to line_of. No state is kept and no file is touched; the
 * caller appends the line. The reader looks run fields up by these names and types, so changing
 * one here makes the run lines malformed to it.
 */
#include "journal.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "instance_names.h"

namespace sorvik {

namespace {

// Ordered, so that a line reads in the order of docs/journal.md.
using Json = nlohmann::ordered_json;

// JSON has no NaN or infinity; a string keeps them apart from a missing value (null).
Json number(double value) {
  if (std::isnan(value)) {
    return "nan";
  }
  if (std::isinf(value)) {
    return value > 0 ? "inf" : "-inf";
  }
  return value;
}

// An empty value becomes null and its key stays: the reader takes null as absent but rejects a run
// record that lacks the key, resumed_from aside.
template <typename T>
Json optional(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// Overload resolution prefers this non-template for doubles, so an optional distance also goes
// through number().
Json optional(const std::optional<double>& value) {
  return value ? number(*value) : Json(nullptr);
}

// nlohmann writes doubles in the shortest form that reads back to the same value.
std::string line_of(const Json& record) {
  // Indent -1 keeps the record on one line, and line breaks inside strings are escaped, so the
  // added one is the only one. The default error handler would throw on invalid UTF-8, which a
  // path can hold.
  return record.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string journal_line(const BenchmarkEntry& entry) {
  Json record;
  record["type"] = "benchmark";
  record["format"] = kJournalFormat;
  record["id"] = entry.id;
  record["started"] = entry.started;
  record["host"] = entry.host;
  record["harness"] = entry.harness;
  record["root"] = entry.root;
  record["argv"] = entry.argv;
  // Each inner list is a string and a value, which makes the library build an object rather than
  // an array.
  record["solver"] = {{"path", entry.solver.path},
                      {"size", optional(entry.solver.size)},
                      {"sha256", optional(entry.solver.sha256)}};
  record["bks_file"] = entry.bks_file;
  record["bks_records"] = entry.bks_records;
  record["time_limit"] = entry.time_limit;
  record["seed"] = entry.seed;
  record["seed_mode"] = entry.seed_mode;
  record["initial_method"] = entry.initial_method;
  record["jobs"] = entry.jobs;
  record["runs"] = entry.runs;
  record["resumed"] = entry.resumed;
  return line_of(record);
}

std::string journal_line(const RunEntry& entry) {
  const RunResult& run = entry.run;
  Json record;
  record["type"] = "run";
  record["benchmark"] = entry.benchmark;
  record["index"] = entry.index;
  record["instance"] = entry.instance;
  record["instance_sha256"] = optional(entry.instance_sha256);
  record["name"] = run.name;
  // Resuming matches runs by this key, not by the name as spelled.
  record["key"] = instance_key(run.name);
  record["group"] = group_of(run.name);
  record["seed"] = entry.seed;
  record["time_limit"] = entry.time_limit;
  record["initial_method"] = entry.initial_method;
  record["solver_sha256"] = optional(entry.solver_sha256);
  record["exit_code"] = optional(run.exit_code);
  record["vehicles"] = optional(run.vehicles);
  record["distance"] = optional(run.distance);
  record["main_iters"] = optional(run.main_iters);
  record["ges_runs"] = optional(run.ges_runs);
  record["ges_inner_iters"] = optional(run.ges_inner_iters);
  // Never null: the reader rejects a run without a runtime.
  record["runtime_s"] = number(run.runtime_s);
  record["error"] = optional(run.error);
  record["bks_vehicles"] = entry.bks ? Json(entry.bks->vehicles) : Json(nullptr);
  record["bks_distance"] = entry.bks ? number(entry.bks->distance) : Json(nullptr);
  record["status"] = std::string(status_word(entry.status));
  record["stderr_tail"] = optional(run.stderr_tail);
  record["resumed"] = entry.resumed_from.has_value();
  record["resumed_from"] = optional(entry.resumed_from);
  record["finished"] = entry.finished;
  return line_of(record);
}

std::string journal_line(const EndEntry& entry) {
  // Indexed by the enum's value, the same way the session counts.
  const auto count = [&](Status status) { return entry.counts[static_cast<std::size_t>(status)]; };
  Json record;
  record["type"] = "end";
  record["benchmark"] = entry.benchmark;
  record["finished"] = entry.finished;
  record["exit_status"] = entry.exit_status;
  record["interrupted"] = optional(entry.interrupted);
  record["counts"] = {{"better", count(Status::kBetter)},
                      {"equal", count(Status::kEqual)},
                      {"worse", count(Status::kWorse)},
                      {"no_bks", count(Status::kNoBks)},
                      {"failed", count(Status::kFailed)}};
  return line_of(record);
}

}  // namespace sorvik
