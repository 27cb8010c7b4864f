#include "benchmark/journal_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <utility>

#include "benchmark/harness_version.h"
#include "core/instance_names.h"
#include "platform/cpus.h"
#include "platform/machine.h"
#include "platform/os.h"
#include "platform/path.h"
#include "platform/sha256.h"
#include "platform/text.h"

namespace sorvik {

namespace {

std::string now() {
  return utc_timestamp(std::chrono::system_clock::now());
}

SolverFile solver_file(const std::string& path) {
  SolverFile file;
  file.path = path;
  struct stat status {};
  if (::stat(file.path.c_str(), &status) == 0) {
    file.size = static_cast<std::uint64_t>(status.st_size);
  }
  file.sha256 = sha256_file(file.path);
  return file;
}

// Start time, host and pid: two benchmarks never share all three.
std::string benchmark_id(const std::string& started, const std::string& host) {
  return started + "/" + host + "/" + std::to_string(::getpid());
}

// What makes two runs the same run: equal in all of these, a run's result can be reused. The
// label stands for what the solver file cannot show: a wrapper's settings come from the
// environment, so two configurations of one wrapper differ only in the label they were given.
struct RunIdentity {
  std::string key;
  std::uint64_t seed = 0;
  std::uint64_t time_limit = 0;
  std::string initial_method;
  std::string solver_sha256;
  std::string instance_sha256;
  std::optional<std::string> label;  // unset matches only unset

  auto operator<=>(const RunIdentity&) const = default;
};

// A run record that resuming can take: a success whose files were hashed (nothing proves a run
// of unhashed files equal to a later one) and whose time is known, to be shown again; when the
// runs are checked, one whose check passed. `label` is that of the benchmark that wrote it.
std::optional<RunIdentity> reusable_identity(const RunRecord& record,
                                             const std::optional<std::string>& label, bool verify) {
  if (record.error || !record.solver_sha256 || !record.instance_sha256 || !record.runtime_s) {
    return std::nullopt;
  }
  if (verify && record.check != kCheckOk) {
    return std::nullopt;
  }
  return RunIdentity{record.key,
                     record.seed,
                     record.time_limit,
                     record.initial_method,
                     *record.solver_sha256,
                     *record.instance_sha256,
                     label};
}

// The identity of each job; none for a job whose files could not be hashed, which matches
// nothing.
std::vector<std::optional<RunIdentity>> job_identities(
    const std::vector<SolverJob>& jobs, const RunPlan& plan,
    const std::optional<std::string>& solver_sha256,
    const std::vector<std::optional<std::string>>& instance_sha256,
    const std::optional<std::string>& label) {
  std::vector<std::optional<RunIdentity>> identities(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (solver_sha256 && instance_sha256[i]) {
      identities[i] = RunIdentity{instance_key(run_name(jobs[i].instance_path)),
                                  jobs[i].seed,
                                  plan.time_limit,
                                  std::string(plan.initial_method),
                                  *solver_sha256,
                                  *instance_sha256[i],
                                  label};
    }
  }
  return identities;
}

// The latest reusable record in the journal at `path` of each identity wanted. Only those are
// kept, so that memory follows the run list and not the journal.
Result<std::map<RunIdentity, RunRecord>> read_past_runs(
    const std::string& path, const std::vector<std::optional<RunIdentity>>& wanted, bool verify,
    std::vector<std::string>& warnings) {
  std::set<std::string> wanted_keys;
  std::set<RunIdentity> wanted_identities;
  for (const std::optional<RunIdentity>& identity : wanted) {
    if (identity) {
      wanted_keys.insert(identity->key);
      wanted_identities.insert(*identity);
    }
  }
  std::map<RunIdentity, RunRecord> runs;
  // The labels of the benchmarks read so far, which come before their runs. A run whose
  // benchmark record was not read has no label, as a field not found is null.
  std::map<std::string, std::string> labels;
  JournalVisitor visitor;
  visitor.on_benchmark = [&labels](const BenchmarkRecord& record) {
    if (record.label) {
      labels.insert_or_assign(record.id, *record.label);
    }
  };
  visitor.on_run = [&](const RunRecord& record) {
    // Most records are of other instances: the key alone tells them apart cheaply.
    if (wanted_keys.count(record.key) == 0) {
      return;
    }
    const auto labelled = labels.find(record.benchmark);
    std::optional<RunIdentity> identity = reusable_identity(
        record, labelled == labels.end() ? std::nullopt : std::optional(labelled->second), verify);
    if (identity && wanted_identities.count(*identity) > 0) {
      // Later lines were written later: the latest run of an identity wins.
      runs.insert_or_assign(std::move(*identity), record);
    }
  };
  visitor.on_warning = [&warnings](const std::string& line) { warnings.push_back(line); };
  const Result<Done> read = read_journal(path, visitor);
  if (!read.ok()) {
    return Error{read.error()};
  }
  return runs;
}

// The run an earlier record stands for, under this benchmark's spelling of its name.
RunResult reused_result(const RunRecord& record, std::string name) {
  RunResult run;
  run.name = std::move(name);
  run.vehicles = record.vehicles;
  run.distance = record.distance;
  run.main_iters = record.main_iters;
  run.ges_runs = record.ges_runs;
  run.ges_inner_iters = record.ges_inner_iters;
  run.runtime_s = *record.runtime_s;
  run.exit_code = record.exit_code;
  return run;
}

// For every job, the successful earlier run it need not repeat.
Result<std::vector<std::optional<ReusedRun>>> find_reused_runs(
    const JournalSetup& setup, const std::vector<SolverJob>& jobs,
    const std::optional<std::string>& solver_sha256,
    const std::vector<std::optional<std::string>>& instance_sha256,
    std::vector<std::string>& warnings) {
  const std::vector<std::optional<RunIdentity>> identities =
      job_identities(jobs, setup.plan, solver_sha256, instance_sha256, setup.label);
  const Result<std::map<RunIdentity, RunRecord>> past =
      read_past_runs(setup.path, identities, setup.verify, warnings);
  if (!past.ok()) {
    return Error{past.error()};
  }
  std::vector<std::optional<ReusedRun>> reused(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!identities[i]) {
      continue;
    }
    const auto found = past.value().find(*identities[i]);
    if (found != past.value().end()) {
      reused[i] =
          ReusedRun{reused_result(found->second, run_name(jobs[i].instance_path)), found->second};
    }
  }
  return reused;
}

}  // namespace

Result<JournalSession> JournalSession::open(const JournalSetup& setup,
                                            const std::vector<SolverJob>& jobs, const BksMap& bks,
                                            std::vector<std::string>& notes) {
  Result<JournalFile> file = JournalFile::open(setup.path, notes);
  if (!file.ok()) {
    return Error{file.error()};
  }
  JournalSession session(std::move(file.value()), jobs, bks);
  const std::string started = now();
  const std::string host = host_name();
  session.id_ = benchmark_id(started, host);
  session.time_limit_ = setup.plan.time_limit;
  session.initial_method_ = std::string(setup.plan.initial_method);
  const SolverFile solver = solver_file(setup.solver_file);
  session.solver_sha256_ = solver.sha256;
  session.instance_sha256_.reserve(jobs.size());
  for (const SolverJob& job : jobs) {
    session.instance_sha256_.push_back(
        sha256_file(resolve_project_path(setup.project_root, job.instance_path)));
  }
  session.reused_.resize(jobs.size());
  std::uint64_t resumed = 0;
  if (setup.resume) {
    Result<std::vector<std::optional<ReusedRun>>> reused =
        find_reused_runs(setup, jobs, session.solver_sha256_, session.instance_sha256_, notes);
    if (!reused.ok()) {
      return Error{reused.error()};
    }
    session.reused_ = std::move(reused.value());
    for (const std::optional<ReusedRun>& reused : session.reused_) {
      resumed += reused ? 1 : 0;
    }
    notes.push_back("[resume] " + std::to_string(resumed) + " of " + std::to_string(jobs.size()) +
                    " runs taken from " + utf8_lossy(setup.path));
  }
  BenchmarkRecord record;
  record.id = session.id_;
  record.started = started;
  record.host = host;
  record.harness = harness_version();
  record.root = setup.project_root;
  record.argv = setup.arguments;
  record.solver = solver;
  record.bks_file = setup.bks_path;
  record.bks_records = bks.size();
  record.time_limit = setup.plan.time_limit;
  record.seed = setup.plan.base_seed;
  record.seed_mode = std::string(setup.plan.seed_mode);
  record.initial_method = std::string(setup.plan.initial_method);
  record.jobs = setup.plan.workers;
  record.runs = jobs.size();
  record.resumed = resumed;
  record.label = setup.label;
  record.pin_cpus = setup.pin_cpus;
  // Just before the first run, so that the load is the one the runs start under.
  record.machine = machine_facts(std::string(kSysCpuDir));
  record.bks_sha256 = sha256_file(setup.bks_path);
  record.verify = setup.verify;
  const Result<Done> written = session.file_.append(journal_line(record));
  if (!written.ok()) {
    return Error{written.error()};
  }
  return session;
}

RunRecord JournalSession::new_record(std::size_t index, RunResult& run) const {
  RunRecord record;
  record.instance_sha256 = instance_sha256_[index];
  record.seed = (*jobs_)[index].seed;
  record.time_limit = time_limit_;
  record.initial_method = initial_method_;
  record.solver_sha256 = solver_sha256_;
  record.exit_code = run.exit_code;
  record.vehicles = run.vehicles;
  record.distance = run.distance;
  record.main_iters = run.main_iters;
  record.ges_runs = run.ges_runs;
  record.ges_inner_iters = run.ges_inner_iters;
  record.runtime_s = run.runtime_s;
  record.error = run.error;
  record.stderr_tail = run.stderr_tail;
  record.cpu_user_s = run.cpu_user_s;
  record.cpu_system_s = run.cpu_system_s;
  record.max_rss_kib = run.max_rss_kib;
  record.over_time = is_over_time(run.runtime_s, time_limit_);
  record.cpu = run.cpu;
  record.check = run.check;
  record.checked_distance = run.checked_distance;
  record.routes = std::exchange(run.routes, std::nullopt);
  record.trajectory = std::exchange(run.trajectory, {});
  return record;
}

bool JournalSession::record_run(std::size_t index, RunResult& run, const RunJudgement& judgement) {
  ++counts_[static_cast<std::size_t>(judgement.status)];
  const std::optional<ReusedRun>& reused = reused_[index];
  // A reused run copies what its earlier record measured, every field of it; what belongs to
  // this benchmark is set anew.
  RunRecord record = reused ? reused->record : new_record(index, run);
  if (reused) {
    record.resumed_from = reused->record.resumed_from.value_or(reused->record.benchmark);
  }
  record.resumed = reused.has_value();
  record.benchmark = id_;
  record.index = index;
  record.instance = (*jobs_)[index].instance_path;
  record.name = run.name;
  record.key = instance_key(run.name);
  record.group = group_of(run.name);
  const auto bks = bks_->find(record.key);
  record.bks_vehicles = bks == bks_->end() ? std::nullopt : std::optional(bks->second.vehicles);
  record.bks_distance = bks == bks_->end() ? std::nullopt : std::optional(bks->second.distance);
  record.status = std::string(status_word(judgement.status));
  record.finished = now();
  write(journal_line(record));
  if (!error_) {
    const Result<Done> synced = file_.sync_if_due();
    if (!synced.ok()) {
      error_ = synced.error();
    }
  }
  return !error_;
}

void JournalSession::finish(int exit_status, const std::optional<std::string>& interrupted) {
  write(journal_line(EndRecord{id_, now(), exit_status, interrupted, counts_}));
  const Result<Done> synced = file_.sync();
  if (!synced.ok() && !error_) {
    error_ = synced.error();
  }
}

void JournalSession::write(const std::string& line) {
  // Tried even after a failure: a disk that filled up may have room again, and every record
  // that can still be kept is worth keeping.
  const Result<Done> written = file_.append(line);
  if (!written.ok() && !error_) {
    error_ = written.error();
  }
}

}  // namespace sorvik
