#pragma once

// Reading run journals: JSON Lines files of benchmark, run and end records that the harness
// appends as a benchmark goes. A journal is read one line at a time and each record is handed
// on at once, so that a reader's memory does not grow with the file. A line that is not a
// record (a harness killed mid-write leaves one) is skipped with a warning; a record of a
// format this reader does not know stops the reading, since guessing at its fields would give
// wrong answers.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/result.h"

namespace sorvik {

// The one journal format this reader knows.
inline constexpr std::int64_t kJournalFormat = 1;

// What a report needs of a benchmark record.
struct JournalBenchmark {
  std::string id;
  std::optional<std::string> started;
  std::optional<std::string> host;
  std::optional<std::string> harness;
  std::optional<std::uint64_t> time_limit;
  std::optional<std::uint64_t> runs;
};

// A run record, every field of it. Absent and null fields alike are empty optionals; a
// non-finite distance ("nan", "inf", "-inf" in the file) is the double it names.
struct JournalRun {
  std::string benchmark;
  std::optional<std::uint64_t> index;
  std::optional<std::string> instance;
  std::optional<std::string> instance_sha256;
  std::string name;
  std::string key;  // the record's key, or the name's when the record has none
  std::optional<std::string> group;
  std::optional<std::uint64_t> seed;
  std::optional<std::uint64_t> time_limit;
  std::optional<std::string> initial_method;
  std::optional<std::string> solver_sha256;
  std::optional<std::int64_t> exit_code;
  std::optional<std::int64_t> vehicles;
  std::optional<double> distance;
  std::optional<std::uint64_t> main_iters;
  std::optional<std::uint64_t> ges_runs;
  std::optional<std::uint64_t> ges_inner_iters;
  double runtime_s = 0.0;
  std::optional<std::string> error;  // empty exactly for a successful run
  std::optional<std::int64_t> bks_vehicles;
  std::optional<double> bks_distance;
  std::optional<std::string> status;
  std::optional<std::string> stderr_tail;
  bool resumed = false;
  std::optional<std::string> resumed_from;
  std::optional<std::string> finished;
};

struct JournalEnd {
  std::string benchmark;
  std::optional<std::string> finished;
  std::optional<std::int64_t> exit_status;
  std::optional<std::string> interrupted;
};

// A line that is no record of any kind: not JSON, not an object, an unknown type, or a field
// missing or of the wrong kind. Blank lines are not records either but are passed over quietly.
struct MalformedLine {};
struct BlankLine {};
// A record whose "format" is not kJournalFormat; `format` is that value as JSON text.
struct UnknownFormat {
  std::string format;
};

using JournalLine =
    std::variant<JournalBenchmark, JournalRun, JournalEnd, MalformedLine, BlankLine, UnknownFormat>;

// The record of one line, without its line break.
JournalLine parse_journal_line(std::string_view line);

// Where the records of a journal go, in file order. Every member may be left empty.
struct JournalVisitor {
  std::function<void(const JournalBenchmark&)> on_benchmark;
  std::function<void(const JournalRun&)> on_run;
  std::function<void(const JournalEnd&)> on_end;
  // One whole warning line, without its line break.
  std::function<void(const std::string&)> on_warning;
};

// How standard input is named in messages when "-" is read.
inline constexpr std::string_view kStandardInputLabel = "<stdin>";

// Reads the journal at `path`, standard input for "-". Errors: the file cannot be opened or
// read ("failed to open journal {path}: {system text}"), or a record of an unknown format
// ("{path}:{line}: unknown journal format {format}"), after which nothing more is read.
Result<Done> read_journal(const std::string& path, const JournalVisitor& visitor);

// The same over a descriptor that stays open; `label` names it in messages.
Result<Done> read_journal_fd(int fd, const std::string& label, const JournalVisitor& visitor);

}  // namespace sorvik
