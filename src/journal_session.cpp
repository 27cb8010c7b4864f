/*
 * Keeps one benchmark's journal from its first record to its last. Opening hashes the solver and
 * the instances, finds reusable runs when resuming, and appends the benchmark record; after that
 * each run adds a record and a count, and finishing writes the counts and flushes. Hashes and
 * reused runs are held by job index, so an index must mean the same job throughout. A failure
 * while opening is returned, whereas a later one is remembered in error_ and writing goes on.
 */
#include "journal_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>

#include "harness_version.h"
#include "instance_names.h"
#include "journal.h"
#include "journal_reader.h"
#include "platform/os.h"
#include "platform/process.h"
#include "platform/sha256.h"
#include "platform/text.h"
#include "project_path.h"

namespace sorvik {

namespace {

std::string now() {
  return utc_timestamp(std::chrono::system_clock::now());
}

// The file whose bytes the runs execute: the cluster wrapper runs SORVIK_SOLVER (relative to
// the runs' working directory, the project root), everything else runs --bin itself.
SolverFile solver_file(const JournalSetup& setup) {
  SolverFile file;
  const std::optional<std::string_view> wrapped =
      environment_value(setup.environment, "SORVIK_SOLVER");
  // A variable that is set but empty counts as unset.
  file.path = wrapped && !wrapped->empty() ? resolve_project_path(setup.project_root, *wrapped)
                                           : setup.solver_path;
  struct stat status {};
  // A file that cannot be examined is no error here: its size stays absent and is written as null.
  if (::stat(file.path.c_str(), &status) == 0) {
    file.size = static_cast<std::uint64_t>(status.st_size);
  }
  file.sha256 = sha256_file(file.path);
  return file;
}

// Start time, host and pid: two benchmarks never share all three.
std::string benchmark_id(const std::string& started, const std::string& host) {
  // This id stands in every record of the benchmark, which tells its lines from those of others
  // appending to the same file.
  return started + "/" + host + "/" + std::to_string(::getpid());
}

// For every job, the successful earlier run it need not repeat. A file that could not be
// hashed matches nothing.
std::vector<std::optional<ReusedRun>> match_past_runs(
    const std::map<RunIdentity, PastRun>& past, const std::vector<SolverJob>& jobs,
    const JournalSetup& setup, const std::optional<std::string>& solver_sha256,
    const std::vector<std::optional<std::string>>& instance_sha256) {
  // One slot per job, in job order; an empty slot means the job has to run.
  std::vector<std::optional<ReusedRun>> reused(jobs.size());
  if (!solver_sha256) {
    return reused;
  }
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!instance_sha256[i]) {
      continue;
    }
    // The key is derived just as journal_line derives it from the run's name, or no earlier record
    // would match.
    const std::string name = run_name(jobs[i].instance_path);
    // All six fields must be equal: a run recorded with a time limit of 60 is not found for a
    // limit of 61.
    const RunIdentity identity{instance_key(name),   jobs[i].seed,   setup.time_limit,
                               setup.initial_method, *solver_sha256, *instance_sha256[i]};
    const auto found = past.find(identity);
    if (found != past.end()) {
      RunResult run = found->second.outcome;
      run.name = name;  // the key matched; the spelling is this benchmark's
      // The reader has already put the original benchmark in ran_by, so a run reused several times
      // still names the one that ran the solver.
      reused[i] = ReusedRun{std::move(run), found->second.ran_by};
    }
  }
  return reused;
}

}  // namespace

Result<JournalSession> JournalSession::open(const JournalSetup& setup,
                                            const std::vector<SolverJob>& jobs, const BksMap& bks,
                                            std::vector<std::string>& notes) {
  // Opening comes first because it creates a missing file; a first benchmark with resume set then
  // reads an empty journal instead of failing.
  Result<JournalFile> file = JournalFile::open(setup.path, notes);
  if (!file.ok()) {
    return Error{file.error()};
  }
  JournalSession session(std::move(file.value()), jobs, bks);
  // Taken once, so that the id and the started field agree.
  const std::string started = now();
  const std::string host = host_name();
  session.id_ = benchmark_id(started, host);
  session.time_limit_ = setup.time_limit;
  session.initial_method_ = setup.initial_method;
  const SolverFile solver = solver_file(setup);
  session.solver_sha256_ = solver.sha256;
  session.instance_sha256_.reserve(jobs.size());
  // Hashed before any run starts. An instance that cannot be hashed keeps an empty slot, which
  // holds the later indexes in place.
  for (const SolverJob& job : jobs) {
    session.instance_sha256_.push_back(
        sha256_file(resolve_project_path(setup.project_root, job.instance_path)));
  }
  // Sized without resume too, so there is a slot for every job either way.
  session.reused_.resize(jobs.size());
  std::uint64_t resumed = 0;
  if (setup.resume) {
    // This opens the file a second time and takes a shared lock. JournalFile::open has released
    // its exclusive one by now; if it were still held, this would wait forever.
    const Result<std::map<RunIdentity, PastRun>> past = read_past_runs(setup.path, notes);
    if (!past.ok()) {
      return Error{past.error()};
    }
    session.reused_ = match_past_runs(past.value(), jobs, setup, session.solver_sha256_,
                                      session.instance_sha256_);
    for (const std::optional<ReusedRun>& reused : session.reused_) {
      resumed += reused ? 1 : 0;
    }
    notes.push_back("[resume] " + std::to_string(resumed) + " of " + std::to_string(jobs.size()) +
                    " runs taken from " + utf8_lossy(setup.path));
  }
  // The values follow the field order of BenchmarkEntry. Neighbours often share a type, so two
  // swapped ones would still compile.
  const BenchmarkEntry entry{session.id_,
                             started,
                             host,
                             harness_version(),
                             setup.project_root,
                             setup.arguments,
                             solver,
                             setup.bks_path,
                             bks.size(),
                             setup.time_limit,
                             setup.base_seed,
                             setup.seed_mode,
                             setup.initial_method,
                             setup.workers,
                             jobs.size(),
                             resumed};
  // Appended last, so a benchmark that fails to read its past runs leaves no record.
  const Result<Done> written = session.file_.append(journal_line(entry));
  if (!written.ok()) {
    return Error{written.error()};
  }
  return session;
}

// Returns false from the first failure on, even if later lines are written. Nothing guards counts_
// or error_, so calls must not overlap.
bool JournalSession::record_run(std::size_t index, const RunResult& run,
                                const std::optional<std::string>& ran_by) {
  const SolverJob& job = (*jobs_)[index];
  const RunJudgement judgement = classify_run(run, *bks_);
  // Counted before the write, so the end record includes runs whose own line was lost.
  ++counts_[static_cast<std::size_t>(judgement.status)];
  const auto bks = bks_->find(instance_key(run.name));
  const RunEntry entry{id_,
                       index,
                       job.instance_path,
                       instance_sha256_[index],
                       job.seed,
                       time_limit_,
                       initial_method_,
                       solver_sha256_,
                       run,
                       bks == bks_->end() ? std::nullopt : std::optional<BksRecord>(bks->second),
                       judgement.status,
                       ran_by,
                       now()};
  write(journal_line(entry));
  // Flushes only when the default 10 seconds have passed since the last flush, and no longer once
  // an error is stored.
  if (!error_) {
    const Result<Done> synced = file_.sync_if_due();
    if (!synced.ok()) {
      error_ = synced.error();
    }
  }
  return !error_;
}

void JournalSession::finish(int exit_status, const std::optional<std::string>& interrupted) {
  write(journal_line(EndEntry{id_, now(), exit_status, interrupted, counts_}));
  // Flushes whatever the interval or earlier errors, since the last lines may not have been due
  // yet.
  const Result<Done> synced = file_.sync();
  if (!synced.ok() && !error_) {
    error_ = synced.error();
  }
}

void JournalSession::write(const std::string& line) {
  // Tried even after a failure: a disk that filled up may have room again, and every record
  // that can still be kept is worth keeping.
  const Result<Done> written = file_.append(line);
  // The first error is kept, as it tells where the trouble began.
  if (!written.ok() && !error_) {
    error_ = written.error();
  }
}

}  // namespace sorvik
