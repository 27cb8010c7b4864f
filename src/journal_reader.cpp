#include "journal_reader.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

#include "journal.h"
#include "platform/os.h"
#include "platform/retry.h"
#include "platform/text.h"

namespace sorvik {

namespace {

using Json = nlohmann::json;

struct FileClose {
  void operator()(FILE* file) const { fclose(file); }
};

// getline's buffer, grown by it and freed once.
struct LineBuffer {
  char* data = nullptr;
  std::size_t capacity = 0;

  LineBuffer() = default;
  ~LineBuffer() { free(data); }
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
};

bool blank(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == line.npos;
}

// Checks a record's own shape and format; the handler checks its fields.
Result<bool> accept_record(const Json& record, const std::string& path, std::size_t line_no) {
  if (!record.is_object()) {
    return false;
  }
  const auto type = record.find("type");
  if (type == record.end() || !type->is_string()) {
    return false;
  }
  if (*type == "benchmark") {
    const auto format = record.find("format");
    const Json found = format == record.end() ? Json(nullptr) : *format;
    if (found != kJournalFormat) {
      return Error{utf8_lossy(path) + ":" + std::to_string(line_no) + ": unknown journal format " +
                   found.dump(-1, ' ', false, Json::error_handler_t::replace)};
    }
  }
  return true;
}

// Typed reads of one field: false when it is missing or of another type.
bool read_text(const Json& record, const char* name, std::string& out) {
  const auto field = record.find(name);
  if (field == record.end() || !field->is_string()) {
    return false;
  }
  out = field->get<std::string>();
  return true;
}

bool read_optional_text(const Json& record, const char* name, std::optional<std::string>& out) {
  const auto field = record.find(name);
  if (field != record.end() && field->is_null()) {
    out.reset();
    return true;
  }
  std::string text;
  if (!read_text(record, name, text)) {
    return false;
  }
  out = std::move(text);
  return true;
}

template <typename T>
bool read_integer(const Json& value, T& out) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (!std::in_range<T>(number)) {
      return false;
    }
    out = static_cast<T>(number);
    return true;
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (!std::in_range<T>(number)) {
      return false;
    }
    out = static_cast<T>(number);
    return true;
  }
  return false;
}

template <typename T>
bool read_optional_integer(const Json& record, const char* name, std::optional<T>& out) {
  const auto field = record.find(name);
  if (field == record.end()) {
    return false;
  }
  if (field->is_null()) {
    out.reset();
    return true;
  }
  T value{};
  if (!read_integer(*field, value)) {
    return false;
  }
  out = value;
  return true;
}

template <typename T>
bool read_required_integer(const Json& record, const char* name, T& out) {
  std::optional<T> value;
  if (!read_optional_integer(record, name, value) || !value) {
    return false;
  }
  out = *value;
  return true;
}

// A number, or one of the strings that stand for the values JSON lacks.
bool read_optional_number(const Json& record, const char* name, std::optional<double>& out) {
  const auto field = record.find(name);
  if (field == record.end()) {
    return false;
  }
  if (field->is_null()) {
    out.reset();
  } else if (field->is_number()) {
    out = field->get<double>();
  } else if (*field == "nan") {
    out = std::numeric_limits<double>::quiet_NaN();
  } else if (*field == "inf") {
    out = std::numeric_limits<double>::infinity();
  } else if (*field == "-inf") {
    out = -std::numeric_limits<double>::infinity();
  } else {
    return false;
  }
  return true;
}

// Reads a run record into `identity` and `past`. False for a record whose fields do not have
// their types; a failed run reads fine but is no past run (`reusable` false).
bool read_run_record(const Json& record, RunIdentity& identity, PastRun& past, bool& reusable) {
  std::optional<std::string> solver_sha256;
  std::optional<std::string> instance_sha256;
  std::optional<std::string> resumed_from;
  std::optional<double> runtime_s;
  RunResult& run = past.outcome;
  const bool typed =
      read_text(record, "benchmark", past.ran_by) && read_text(record, "key", identity.key) &&
      read_text(record, "name", run.name) && read_required_integer(record, "seed", identity.seed) &&
      read_required_integer(record, "time_limit", identity.time_limit) &&
      read_text(record, "initial_method", identity.initial_method) &&
      read_optional_text(record, "solver_sha256", solver_sha256) &&
      read_optional_text(record, "instance_sha256", instance_sha256) &&
      read_optional_integer(record, "exit_code", run.exit_code) &&
      read_optional_integer(record, "vehicles", run.vehicles) &&
      read_optional_number(record, "distance", run.distance) &&
      read_optional_integer(record, "main_iters", run.main_iters) &&
      read_optional_integer(record, "ges_runs", run.ges_runs) &&
      read_optional_integer(record, "ges_inner_iters", run.ges_inner_iters) &&
      read_optional_number(record, "runtime_s", runtime_s) && runtime_s &&
      read_optional_text(record, "error", run.error) &&
      (!record.contains("resumed_from") ||
       read_optional_text(record, "resumed_from", resumed_from));
  if (!typed) {
    return false;
  }
  run.runtime_s = *runtime_s;
  // A success has its two numbers; a record claiming otherwise was not written by us.
  if (!run.error && (!run.vehicles || !run.distance)) {
    return false;
  }
  // Reused again, a run still names the benchmark that actually ran the solver.
  if (resumed_from) {
    past.ran_by = *resumed_from;
  }
  reusable = !run.error && solver_sha256 && instance_sha256;
  if (reusable) {
    identity.solver_sha256 = *solver_sha256;
    identity.instance_sha256 = *instance_sha256;
  }
  return true;
}

}  // namespace

Result<Done> read_journal(const std::string& path, const JournalRecordHandler& on_record,
                          std::vector<std::string>& warnings) {
  const std::unique_ptr<FILE, FileClose> file(fopen(path.c_str(), "re"));
  const auto read_error = [&](int errnum) {
    return Error{"failed to read journal " + utf8_lossy(path) + ": " + os_error_text(errnum)};
  };
  if (!file) {
    return read_error(errno);
  }
  // Shared, so that a line another benchmark is appending under its exclusive lock is read
  // whole or not at all rather than taken for a torn one. Where locks are refused, reading
  // goes on without: the worst case is a warning about a line that was still being written.
  [[maybe_unused]] const int locked =
      retry_on_eintr([&] { return ::flock(fileno(file.get()), LOCK_SH); });
  LineBuffer buffer;
  std::size_t line_no = 0;
  for (;;) {
    errno = 0;
    const ssize_t length = getline(&buffer.data, &buffer.capacity, file.get());
    if (length < 0) {
      if (ferror(file.get())) {
        return read_error(errno != 0 ? errno : EIO);
      }
      return Done{};
    }
    ++line_no;
    const std::string_view line(buffer.data, static_cast<std::size_t>(length));
    if (blank(line)) {
      continue;
    }
    // No exceptions: a torn or foreign line is data to skip, not a failure.
    const Json record = Json::parse(line.begin(), line.end(), nullptr, false);
    const Result<bool> accepted = accept_record(record, path, line_no);
    if (!accepted.ok()) {
      return Error{accepted.error()};
    }
    if (!accepted.value() || !on_record(record, line_no)) {
      warnings.push_back("[warning] " + utf8_lossy(path) + ":" + std::to_string(line_no) +
                         ": malformed journal line skipped");
    }
  }
}

Result<std::map<RunIdentity, PastRun>> read_past_runs(const std::string& path,
                                                      std::vector<std::string>& warnings) {
  std::map<RunIdentity, PastRun> runs;
  const Result<Done> read = read_journal(
      path,
      [&runs](const Json& record, std::size_t) {
        if (record.at("type") != "run") {
          return true;
        }
        RunIdentity identity;
        PastRun past;
        bool reusable = false;
        if (!read_run_record(record, identity, past, reusable)) {
          return false;
        }
        if (reusable) {
          // Later lines were written later: the latest run of an identity wins.
          runs.insert_or_assign(std::move(identity), std::move(past));
        }
        return true;
      },
      warnings);
  if (!read.ok()) {
    return Error{read.error()};
  }
  return runs;
}

}  // namespace sorvik
