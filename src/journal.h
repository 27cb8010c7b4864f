#pragma once

// The run journal's records: one line of JSON for a benchmark, for each of its runs and for its
// end, so that every result is kept exactly, as it happens, beyond the terminal's scrollback.
// The format is described for readers in docs/journal.md.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bks.h"
#include "report.h"
#include "run_result.h"

namespace sorvik {

// The version of the records this harness writes; a reader refuses any other.
inline constexpr int kJournalFormat = 1;

// The file whose bytes were run: its path, size and SHA-256, each absent when unreadable.
struct SolverFile {
  std::string path;
  std::optional<std::uint64_t> size;
  std::optional<std::string> sha256;
};

// What a benchmark was asked to do, written before its first run.
struct BenchmarkEntry {
  std::string id;
  std::string started;  // RFC 3339 UTC with milliseconds
  std::string host;
  std::string harness;  // this program's version
  std::string root;
  std::vector<std::string> argv;
  SolverFile solver;
  std::string bks_file;
  std::uint64_t bks_records = 0;
  std::uint64_t time_limit = 0;
  std::uint64_t seed = 0;
  std::string seed_mode;
  std::string initial_method;
  std::uint64_t jobs = 0;
  std::uint64_t runs = 0;
  std::uint64_t resumed = 0;
};

// One run as it arrived. `run.name` gives the name, key and group.
struct RunEntry {
  std::string benchmark;  // the id of the benchmark writing it
  std::size_t index = 0;  // position in the run list
  std::string instance;   // the path handed to the solver
  std::optional<std::string> instance_sha256;
  std::uint64_t seed = 0;
  std::uint64_t time_limit = 0;
  std::string initial_method;
  std::optional<std::string> solver_sha256;
  RunResult run;
  std::optional<BksRecord> bks;  // the BKS file's record for the run's key
  Status status = Status::kFailed;
  std::optional<std::string> resumed_from;  // the benchmark that ran it, for a reused run
  std::string finished;
};

// How a benchmark ended, written after its summary.
struct EndEntry {
  std::string benchmark;
  std::string finished;
  int exit_status = 0;
  std::optional<std::string> interrupted;  // the name of the signal that stopped it
  StatusCounts counts{};
};

// Each record as one line of compact JSON with its line break. Text that is not UTF-8 has its
// invalid bytes replaced; a non-finite number is the string "nan", "inf" or "-inf".
std::string journal_line(const BenchmarkEntry& entry);
std::string journal_line(const RunEntry& entry);
std::string journal_line(const EndEntry& entry);

}  // namespace sorvik
