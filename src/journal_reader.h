#pragma once

// Reading a run journal back: every record of every benchmark, line by line, surviving a line
// that a killed harness left unfinished. Resuming uses it, and so can any other reader.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "platform/result.h"
#include "run_result.h"

namespace sorvik {

// Called for each record in file order with its line number (from 1). Returns false for a
// record it cannot use, which is then skipped like a line that is not JSON.
using JournalRecordHandler = std::function<bool(const nlohmann::json& record, std::size_t line)>;

// Reads the journal at `path`. A line that is not a JSON object with a string "type" is
// skipped with "[warning] {path}:{line}: malformed journal line skipped" added to `warnings`.
// A benchmark record of another format than this harness writes stops the reading with an
// error naming that format; so does a file that cannot be read.
Result<Done> read_journal(const std::string& path, const JournalRecordHandler& on_record,
                          std::vector<std::string>& warnings);

// What makes two runs the same run: equal in all of these, a run's outcome can be reused.
struct RunIdentity {
  std::string key;
  std::uint64_t seed = 0;
  std::uint64_t time_limit = 0;
  std::string initial_method;
  std::string solver_sha256;
  std::string instance_sha256;

  auto operator<=>(const RunIdentity&) const = default;
};

// A successful run found in a journal.
struct PastRun {
  RunResult outcome;   // exit code, the five numbers, runtime; no error
  std::string ran_by;  // the id of the benchmark that ran the solver
};

// The latest successful run of each identity in the journal at `path`. Runs whose files could
// not be hashed are left out: nothing proves them equal to a later run.
Result<std::map<RunIdentity, PastRun>> read_past_runs(const std::string& path,
                                                      std::vector<std::string>& warnings);

}  // namespace sorvik
