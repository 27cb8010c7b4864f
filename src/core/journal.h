#pragma once

// The run journal: a JSON Lines file with one `benchmark` record per benchmark, one `run` record
// per run and one `end` record per benchmark that ended, so that every result is kept exactly,
// as it happens. This unit owns the format: the records, the one list of each record's fields,
// the writer and the one reader, which both programs use. docs/journal.md describes the fields.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "core/judgement.h"
#include "core/run_result.h"
#include "platform/machine.h"
#include "platform/result.h"

namespace sorvik {

// The version of the records; a reader refuses a record of any other. It changes only when a
// field changes its meaning: new fields are simply added, and a reader takes a field it does
// not find as null.
inline constexpr std::uint64_t kJournalFormat = 1;

// The file whose bytes were run: its path, size and SHA-256, each null when unreadable.
struct SolverFile {
  std::string path;
  std::optional<std::uint64_t> size;
  std::optional<std::string> sha256;
};

// What a benchmark was asked to do, written before its first run.
struct BenchmarkRecord {
  std::string id;
  std::optional<std::string> started;  // RFC 3339 UTC with milliseconds
  std::optional<std::string> host;
  std::optional<std::string> harness;  // the harness's version
  std::optional<std::string> root;
  std::optional<std::vector<std::string>> argv;
  std::optional<SolverFile> solver;
  std::optional<std::string> bks_file;
  std::optional<std::uint64_t> bks_records;
  std::optional<std::uint64_t> time_limit;
  std::optional<std::uint64_t> seed;
  std::optional<std::string> seed_mode;
  std::optional<std::string> initial_method;
  std::optional<std::uint64_t> jobs;
  std::optional<std::uint64_t> runs;
  std::optional<std::uint64_t> resumed;
  std::optional<std::string> label;     // SORVIK_LABEL; null when unset
  std::optional<std::string> pin_cpus;  // SORVIK_PIN_CPUS as it was set
  std::optional<MachineFacts> machine;  // as the benchmark started
  std::optional<std::string> bks_sha256;
  std::optional<bool> verify;  // SORVIK_VERIFY=1: every solution was checked
};

// One run as it arrived.
struct RunRecord {
  std::string benchmark;  // the id of the benchmark that wrote it
  std::optional<std::uint64_t> index;
  std::optional<std::string> instance;  // the path handed to the solver
  std::optional<std::string> instance_sha256;
  std::string name;  // the key, for a record without one
  std::string key;
  std::optional<std::string> group;
  std::uint64_t seed = 0;
  std::uint64_t time_limit = 0;
  std::string initial_method;
  std::optional<std::string> solver_sha256;
  std::optional<std::int32_t> exit_code;
  std::optional<std::int32_t> vehicles;
  std::optional<double> distance;
  std::optional<std::uint64_t> main_iters;
  std::optional<std::uint64_t> ges_runs;
  std::optional<std::uint64_t> ges_inner_iters;
  std::optional<double> runtime_s;
  std::optional<std::string> error;  // null exactly for a successful run
  std::optional<std::int32_t> bks_vehicles;
  std::optional<double> bks_distance;
  std::optional<std::string> status;
  std::optional<std::string> stderr_tail;
  bool resumed = false;
  std::optional<std::string> resumed_from;
  std::optional<std::string> finished;
  std::optional<double> cpu_user_s;
  std::optional<double> cpu_system_s;
  std::optional<std::uint64_t> max_rss_kib;
  std::optional<bool> over_time;     // is_over_time of its runtime_s and time_limit
  std::optional<std::uint64_t> cpu;  // the CPU it was pinned to
  std::optional<std::string> check;  // "ok" or the fault found; null when not checked
  std::optional<double> checked_distance;
  std::optional<Routes> routes;
  std::optional<std::vector<TrajectoryPoint>> trajectory;  // null in records written before it
};

// The keys of an end record's counts, in the order of Status: the writer and the reader both
// take them from here, so that the two cannot spell a count differently.
inline constexpr std::array<const char*, std::tuple_size_v<StatusCounts>> kCountNames = {
    "better", "equal", "worse", "no_bks", "failed"};

// How a benchmark ended, written after its summary.
struct EndRecord {
  std::string benchmark;
  std::optional<std::string> finished;
  std::optional<std::int32_t> exit_status;
  std::optional<std::string> interrupted;  // the name of the signal that stopped it
  std::optional<StatusCounts> counts;
};

// Whether a record lacking the field is malformed; any other field that is missing is null.
enum class Need { kOptional, kRequired };

// The one list of each record's fields, in the order they are written: `visit(name, member,
// need)` for each. The writer, the reader, the export and the tests all go through these, so a
// field added here is written, read and exported alike. `type` and `format` come first in every
// line and are not listed.
template <typename Record, typename Visit>
void visit_benchmark_fields(Record& record, Visit&& visit) {
  visit("id", record.id, Need::kRequired);
  visit("started", record.started, Need::kOptional);
  visit("host", record.host, Need::kOptional);
  visit("harness", record.harness, Need::kOptional);
  visit("root", record.root, Need::kOptional);
  visit("argv", record.argv, Need::kOptional);
  visit("solver", record.solver, Need::kOptional);
  visit("bks_file", record.bks_file, Need::kOptional);
  visit("bks_records", record.bks_records, Need::kOptional);
  visit("time_limit", record.time_limit, Need::kOptional);
  visit("seed", record.seed, Need::kOptional);
  visit("seed_mode", record.seed_mode, Need::kOptional);
  visit("initial_method", record.initial_method, Need::kOptional);
  visit("jobs", record.jobs, Need::kOptional);
  visit("runs", record.runs, Need::kOptional);
  visit("resumed", record.resumed, Need::kOptional);
  visit("label", record.label, Need::kOptional);
  visit("pin_cpus", record.pin_cpus, Need::kOptional);
  visit("machine", record.machine, Need::kOptional);
  visit("bks_sha256", record.bks_sha256, Need::kOptional);
  visit("verify", record.verify, Need::kOptional);
}

template <typename Record, typename Visit>
void visit_run_fields(Record& record, Visit&& visit) {
  visit("benchmark", record.benchmark, Need::kRequired);
  visit("index", record.index, Need::kOptional);
  visit("instance", record.instance, Need::kOptional);
  visit("instance_sha256", record.instance_sha256, Need::kOptional);
  visit("name", record.name, Need::kOptional);
  visit("key", record.key, Need::kRequired);
  visit("group", record.group, Need::kOptional);
  visit("seed", record.seed, Need::kRequired);
  visit("time_limit", record.time_limit, Need::kRequired);
  visit("initial_method", record.initial_method, Need::kRequired);
  visit("solver_sha256", record.solver_sha256, Need::kOptional);
  visit("exit_code", record.exit_code, Need::kOptional);
  visit("vehicles", record.vehicles, Need::kOptional);
  visit("distance", record.distance, Need::kOptional);
  visit("main_iters", record.main_iters, Need::kOptional);
  visit("ges_runs", record.ges_runs, Need::kOptional);
  visit("ges_inner_iters", record.ges_inner_iters, Need::kOptional);
  visit("runtime_s", record.runtime_s, Need::kOptional);
  visit("error", record.error, Need::kOptional);
  visit("bks_vehicles", record.bks_vehicles, Need::kOptional);
  visit("bks_distance", record.bks_distance, Need::kOptional);
  visit("status", record.status, Need::kOptional);
  visit("stderr_tail", record.stderr_tail, Need::kOptional);
  visit("resumed", record.resumed, Need::kOptional);
  visit("resumed_from", record.resumed_from, Need::kOptional);
  visit("finished", record.finished, Need::kOptional);
  visit("cpu_user_s", record.cpu_user_s, Need::kOptional);
  visit("cpu_system_s", record.cpu_system_s, Need::kOptional);
  visit("max_rss_kib", record.max_rss_kib, Need::kOptional);
  visit("over_time", record.over_time, Need::kOptional);
  visit("cpu", record.cpu, Need::kOptional);
  visit("check", record.check, Need::kOptional);
  visit("checked_distance", record.checked_distance, Need::kOptional);
  visit("routes", record.routes, Need::kOptional);
  visit("trajectory", record.trajectory, Need::kOptional);
}

template <typename Record, typename Visit>
void visit_end_fields(Record& record, Visit&& visit) {
  visit("benchmark", record.benchmark, Need::kRequired);
  visit("finished", record.finished, Need::kOptional);
  visit("exit_status", record.exit_status, Need::kOptional);
  visit("interrupted", record.interrupted, Need::kOptional);
  visit("counts", record.counts, Need::kOptional);
}

// Each record as one line of compact JSON with its line break. Text that is not UTF-8 has its
// invalid bytes replaced; a non-finite number is the string "nan", "inf" or "-inf"; a number
// is written in the shortest form that reads back to the same double.
std::string journal_line(const BenchmarkRecord& record);
std::string journal_line(const RunRecord& record);
std::string journal_line(const EndRecord& record);

// The JSON text the journal writes for a field of these types, for an export that passes the
// field on as it is.
std::string json_text(const Routes& routes);
std::string json_text(const std::vector<TrajectoryPoint>& trajectory);

// What one line of a journal holds. A malformed line is no record: not JSON, not an object,
// a required field missing, or a field of the wrong kind or out of its range (a run record
// whose `error` is null without both `vehicles` and `distance` included). A record of a type
// this reader does not know is passed over like a blank line, so that a journal may gain kinds
// of records.
struct MalformedLine {};
struct OtherLine {};
// A record whose `format` is not kJournalFormat (a benchmark record without one included);
// `format` is that value as JSON text.
struct UnknownFormat {
  std::string format;
};
using JournalLine =
    std::variant<BenchmarkRecord, RunRecord, EndRecord, MalformedLine, OtherLine, UnknownFormat>;

// The record of one line, without its line break.
JournalLine parse_journal_line(std::string_view line);

// Where the records of a journal go, in file order. Every member may be left empty.
struct JournalVisitor {
  std::function<void(const BenchmarkRecord&)> on_benchmark;
  std::function<void(const RunRecord&)> on_run;
  std::function<void(const EndRecord&)> on_end;
  // "[warning] {path}:{line}: malformed journal line skipped", without its line break.
  std::function<void(const std::string&)> on_warning;
};

// How standard input is named in messages when "-" is read.
inline constexpr std::string_view kStandardInputLabel = "<stdin>";

// Reads the journal at `path` (standard input for "-") one line at a time, handing each record
// on at once, so that memory does not grow with the file. A file is read as far as it reached
// when the read began, its size taken under a shared lock: a line another benchmark is
// appending is read whole or not at all, and that benchmark's appends never wait for the read.
// Errors: "failed to read journal {path}: {system text}", and "{path}:{line}: unknown journal
// format {format}", after which nothing more is read.
Result<Done> read_journal(const std::string& path, const JournalVisitor& visitor);

}  // namespace sorvik
