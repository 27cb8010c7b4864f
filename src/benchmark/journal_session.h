#pragma once

// The journal of one benchmark while it runs: opened before the first run, a record for every
// run as it arrives, the end after the summary; and with resuming, the runs it need not repeat.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "benchmark/journal_file.h"
#include "benchmark/run_plan.h"
#include "benchmark/solver_run.h"
#include "core/bks.h"
#include "core/journal.h"
#include "core/judgement.h"
#include "core/run_result.h"
#include "platform/result.h"

namespace sorvik {

// What the driver knows of the benchmark when the journal is opened.
struct JournalSetup {
  std::string path;  // already resolved against the project root
  bool resume = false;
  std::string project_root;
  std::vector<std::string> arguments;
  std::string solver_file;  // the file whose bytes the runs execute
  std::string bks_path;
  RunPlan plan;
  std::optional<std::string> label = std::nullopt;     // SORVIK_LABEL
  std::optional<std::string> pin_cpus = std::nullopt;  // SORVIK_PIN_CPUS as set
  // SORVIK_VERIFY=1: the runs are checked, and resuming takes only runs whose check passed.
  bool verify = false;
};

// A run taken over from the journal instead of run again.
struct ReusedRun {
  RunResult run;
  RunRecord record;  // the earlier record, which the new one copies
};

class JournalSession {
 public:
  // Opens the journal, finds the runs to reuse when resuming, and writes the benchmark record.
  // `jobs` and `bks` are kept by reference and must outlive the session.
  // Warnings and the resume note are added to `notes` for standard error. The error is the
  // message for a journal that cannot be opened, read or written, before any run.
  static Result<JournalSession> open(const JournalSetup& setup, const std::vector<SolverJob>& jobs,
                                     const BksMap& bks, std::vector<std::string>& notes);

  // The earlier result that stands for job `index`, if it is not to be run again.
  const std::optional<ReusedRun>& reused(std::size_t index) const { return reused_[index]; }

  // Records the run of job `index` as it arrived, judged as `judgement`; a reused run copies
  // its earlier record. A new run's routes and trajectory are taken into the record, not copied:
  // nothing but the journal reads them, and a solution may hold a million task numbers. False
  // once any write has failed: then no further run should start.
  bool record_run(std::size_t index, RunResult& run, const RunJudgement& judgement);

  // Writes the end record and flushes the file. `interrupted` is the name of the signal that
  // stopped the benchmark, if one did.
  void finish(int exit_status, const std::optional<std::string>& interrupted);

  // The message of the first write that failed.
  const std::optional<std::string>& error() const { return error_; }

 private:
  JournalSession(JournalFile file, const std::vector<SolverJob>& jobs, const BksMap& bks)
      : file_(std::move(file)), jobs_(&jobs), bks_(&bks) {}

  RunRecord new_record(std::size_t index, RunResult& run) const;
  void write(const std::string& line);

  JournalFile file_;
  const std::vector<SolverJob>* jobs_;
  const BksMap* bks_;
  std::string id_;
  std::uint64_t time_limit_ = 0;
  std::string initial_method_;
  std::optional<std::string> solver_sha256_;
  std::vector<std::optional<std::string>> instance_sha256_;
  std::vector<std::optional<ReusedRun>> reused_;
  StatusCounts counts_{};
  std::optional<std::string> error_;
};

}  // namespace sorvik
