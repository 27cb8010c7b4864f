#include "benchmark/driver.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <ostream>
#include <variant>
#include <vector>

#include "benchmark/instances.h"
#include "benchmark/interruption.h"
#include "benchmark/journal_session.h"
#include "benchmark/options.h"
#include "benchmark/pinning.h"
#include "benchmark/progress.h"
#include "benchmark/results_table.h"
#include "benchmark/run_plan.h"
#include "benchmark/settings.h"
#include "benchmark/solver_binary.h"
#include "benchmark/solver_run.h"
#include "benchmark/worker_pool.h"
#include "core/bks.h"
#include "platform/environment.h"
#include "platform/os.h"
#include "platform/output.h"
#include "platform/path.h"
#include "platform/process_groups.h"
#include "platform/signals.h"
#include "platform/text.h"

namespace sorvik {

namespace {

// Standard output as the phases write it, with the first failed write remembered: a reader
// that went away (| head) is reported by name and ends the benchmark.
class Console {
 public:
  explicit Console(int fd) : buffer_(fd), out_(&buffer_) {}

  std::ostream& out() { return out_; }
  FdStreamBuf& buffer() { return buffer_; }
  // Flushes what is buffered; true once a write has failed, or given up on a reader that took
  // nothing after a stop signal.
  bool broken() {
    out_.flush();
    return buffer_.error() != 0 || buffer_.gave_up();
  }
  // errno of the failed write; 0 when writing was given up, which is no error of the output.
  int error() const { return buffer_.error(); }

 private:
  FdStreamBuf buffer_;
  std::ostream out_;
};

int fail(int error_fd, std::string_view message) {
  const std::string line = "[error] " + std::string(message) + "\n";
  // Nothing sensible is left to do if standard error is gone too.
  [[maybe_unused]] const ssize_t ignored = ::write(error_fd, line.data(), line.size());
  return 2;
}

std::string output_error(const Console& console) {
  return "failed to write to standard output: " + os_error_text(console.error());
}

int fail_output(int error_fd, const Console& console) {
  return fail(error_fd, output_error(console));
}

// Warnings and notes on standard error, each a line of its own.
void write_notes(int error_fd, const std::vector<std::string>& notes) {
  for (const std::string& note : notes) {
    const std::string line = note + "\n";
    [[maybe_unused]] const ssize_t ignored = ::write(error_fd, line.data(), line.size());
  }
}

// The end record, with the status the benchmark ends with; a journal that lost a record
// makes that status 2 and adds its message to `errors`, after any other.
int end_journal(JournalSession& journal, int status, const std::optional<std::string>& interrupted,
                std::vector<std::string>& errors) {
  // A lost record makes the status 2, unless a signal's status comes first.
  const auto with_loss = [](int before) { return before >= 128 ? before : 2; };
  if (journal.error()) {
    status = with_loss(status);
  }
  journal.finish(status, interrupted);
  if (journal.error()) {
    errors.push_back(*journal.error());
    return with_loss(status);
  }
  return status;
}

// Writes and flushes at once, so that a pipe such as "| tee" shows every line as it comes.
// False once the output has failed.
bool write_line(std::ostream& out, const std::string& line) {
  out << line << std::flush;
  return out.good();
}

// What one worker holds at most while it starts a solver: both ends of its two pipes. Once
// started, the two read ends and a pidfd.
constexpr std::uint64_t kDescriptorsPerWorker = 4;
// Standard streams, the signal watcher's, standard output's wake-up and its own descriptor of a
// terminal, and some to spare for the system libraries.
constexpr std::uint64_t kDescriptorsReserved = 16;

// Said before the runs, instead of run after run failing to start.
Result<Done> check_descriptors(std::size_t workers, std::uint64_t jobs) {
  const std::uint64_t need = kDescriptorsReserved + kDescriptorsPerWorker * workers;
  const std::uint64_t limit = open_file_limit();
  if (need <= limit) {
    return Done{};
  }
  return Error{"--jobs " + std::to_string(jobs) + " needs " + std::to_string(need) +
               " open files for " + std::to_string(workers) + " workers, but the limit is " +
               std::to_string(limit)};
}

// The journal is the one reader of a run's routes and trajectory; kept for the table and the
// summary, which read neither, they would hold every solution of a long benchmark to its end.
void drop_journal_only_fields(RunResult& run) {
  run.routes.reset();
  run.trajectory = std::vector<TrajectoryPoint>();
}

// Every run with its judgement, made once as the run arrives: the journal records it and the
// table shows it.
struct Runs {
  std::vector<RunResult> results;  // in arrival order
  std::vector<RunJudgement> judgements;
};

// The announcement, then every run with its journal record and progress line. Runs reused from
// the journal come first, in run-list order; the others follow as they arrive. Once a line
// cannot be written no further run starts.
Result<Runs> run_all(const std::vector<SolverJob>& jobs, const RunPlan& plan,
                     const SolverSettings& settings, const BksMap& bks, JournalSession* journal,
                     std::ostream& out) {
  Runs runs;
  if (!write_line(out, announcement_line(plan))) {
    return runs;
  }
  // After a failed line nothing more is written: a later line must not seem to succeed.
  bool writing = true;
  bool journaling = true;
  // The record comes before the progress line, so that a run shown has been kept.
  const auto arrive = [&](RunResult& run, std::size_t index) {
    const RunJudgement& judgement = runs.judgements.emplace_back(classify_run(run, bks));
    if (journal != nullptr) {
      journaling = journal->record_run(index, run, judgement) && journaling;
    }
    drop_journal_only_fields(run);
    writing = writing && write_line(out, progress_line(runs.judgements.size(), plan.runs, run));
    return writing && journaling;
  };

  std::vector<SolverJob> to_run;
  std::vector<std::size_t> to_run_index;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const std::optional<ReusedRun>* reused = journal != nullptr ? &journal->reused(i) : nullptr;
    if (reused != nullptr && reused->has_value()) {
      runs.results.push_back((*reused)->run);
      if (!arrive(runs.results.back(), i)) {
        return runs;
      }
    } else {
      to_run.push_back(jobs[i]);
      to_run_index.push_back(i);
    }
  }
  if (to_run.empty()) {
    return runs;
  }
  Result<std::vector<RunResult>> ran = run_worker_pool(
      to_run, settings, std::min(plan.workers, to_run.size()),
      [&](RunResult& run, std::size_t, std::size_t job) { return arrive(run, to_run_index[job]); });
  if (!ran.ok()) {
    return Error{ran.error()};
  }
  runs.results.insert(runs.results.end(), std::make_move_iterator(ran.value().begin()),
                      std::make_move_iterator(ran.value().end()));
  return runs;
}

bool any_failed(const std::vector<RunResult>& results) {
  return std::any_of(results.begin(), results.end(),
                     [](const RunResult& run) { return run.error.has_value(); });
}

// The table and summary of the runs that ended, and the status they give; a broken output
// adds its message to `errors` and makes the status 2.
int print_results(const Runs& runs, Console& console, std::vector<std::string>& errors) {
  if (!console.broken()) {
    const ReportTally tally = print_table(runs.results, runs.judgements, console.out());
    print_summary(runs.results, tally, console.out());
  }
  if (console.broken()) {
    // Given up after a stop signal, the report is short because of the signal, whose message
    // says so.
    if (console.error() != 0) {
      errors.push_back(output_error(console));
    }
    return 2;
  }
  return any_failed(runs.results) ? 1 : 0;
}

// Opens the journal with its notes (warnings, the resume count) on standard error.
Result<JournalSession> open_journal(const JournalSetup& setup, const std::vector<SolverJob>& jobs,
                                    const BksMap& bks, int error_fd) {
  std::vector<std::string> notes;
  Result<JournalSession> opened = JournalSession::open(setup, jobs, bks, notes);
  write_notes(error_fd, notes);
  return opened;
}

}  // namespace

int run_benchmark(const BenchmarkProcess& process) {
  const std::string& root = process.project_root;
  const int error_fd = process.error_fd;
  Console console(process.output_fd);
  std::ostream& out = console.out();

  ParsedArguments parsed = parse_args(process.arguments, out);
  if (std::holds_alternative<HelpShown>(parsed)) {
    return console.broken() ? fail_output(error_fd, console) : 0;
  }
  if (const Error* error = std::get_if<Error>(&parsed)) {
    return fail(error_fd, error->message);
  }
  const Args& args = std::get<Args>(parsed);
  // Checked with the options, so that a bad value stops the benchmark before anything is done.
  const Result<EnvironmentSettings> environment =
      read_environment_settings(process.environment, root);
  if (!environment.ok()) {
    return fail(error_fd, environment.error());
  }

  Result<std::vector<std::string>> run_list = resolve_instances(root, args.instances, args.groups);
  if (!run_list.ok()) {
    return fail(error_fd, run_list.error());
  }
  // Checked before the solver is looked at: with nothing to run, a missing solver is no news.
  if (run_list.value().empty()) {
    return fail(error_fd, "No instances selected");
  }

  // From here on a stop signal is ours to answer; until the watcher runs it stays pending.
  ProcessGroups groups;
  Interruption interruption(groups, run_list.value().size(), error_fd, &console.buffer());
  SignalWatcher watcher([&interruption](int signal) { interruption.on_signal(signal); });
  if (process.take_stop_signals) {
    // Before the watcher starts, since its first signal may give up on the output.
    const Result<Done> output = console.buffer().prepare_giving_up();
    if (!output.ok()) {
      return fail(error_fd, output.error());
    }
    const Result<Done> watching = watcher.start();
    if (!watching.ok()) {
      return fail(error_fd, watching.error());
    }
  }

  const std::string solver_path = resolve_project_path(root, args.bin);
  const Result<Done> solver =
      prepare_solver(solver_path, root, args.release, process.environment, out, &groups);
  // The build ended because of the signal: its failure is no news.
  if (interruption.signal() != 0) {
    return interruption.finish(0);
  }
  if (!solver.ok()) {
    return fail(error_fd, solver.error());
  }

  const std::string bks_path = resolve_project_path(root, args.bks_file);
  const Result<BksMap> bks = load_bks(bks_path);
  if (!bks.ok()) {
    return fail(error_fd, bks.error());
  }
  out << "Using BKS file: " << utf8_lossy(bks_path) << " (records=" << bks.value().size() << ")\n";
  if (console.broken()) {
    return fail_output(error_fd, console);
  }
  const std::vector<SolverJob> jobs = make_jobs(run_list.value(), args.base_seed, args.seed_mode);
  const RunPlan plan = make_plan(args, jobs.size());
  const Result<Done> descriptors = check_descriptors(plan.workers, args.jobs);
  if (!descriptors.ok()) {
    return fail(error_fd, descriptors.error());
  }
  const std::optional<PinSetting>& pin_cpus = environment.value().pin_cpus;
  if (pin_cpus) {
    const Result<Done> pinnable = check_pinned_workers(plan.workers, *pin_cpus);
    if (!pinnable.ok()) {
      return fail(error_fd, pinnable.error());
    }
  }
  std::optional<JournalSession> journal;
  if (environment.value().journal_path) {
    const JournalSetup setup{*environment.value().journal_path,
                             environment.value().resume,
                             root,
                             process.arguments,
                             environment.value().wrapped_solver.value_or(solver_path),
                             bks_path,
                             plan,
                             environment.value().label,
                             pin_cpus ? std::optional(pin_cpus->text) : std::nullopt,
                             environment.value().verify};
    Result<JournalSession> opened = open_journal(setup, jobs, bks.value(), error_fd);
    if (!opened.ok()) {
      return fail(error_fd, opened.error());
    }
    journal.emplace(std::move(opened.value()));
  }

  SolverSettings settings{solver_path, args.time_limit, args.initial_method, root,
                          solver_environment(process.environment)};
  settings.process_groups = &groups;
  settings.kill_after_s = environment.value().kill_after_s;
  std::optional<CpuLeases> pinned_cpus;
  if (pin_cpus) {
    settings.pinned_cpus = &pinned_cpus.emplace(pin_cpus->cpus);
  }
  settings.verify = environment.value().verify;
  if (!interruption.begin_runs()) {
    return interruption.finish(0);
  }
  const Result<Runs> runs =
      run_all(jobs, plan, settings, bks.value(), journal ? &*journal : nullptr, out);
  const std::size_t ended = runs.ok() ? runs.value().results.size() : 0;
  interruption.end_runs(ended);
  std::vector<std::string> errors;
  int status = 2;
  if (!runs.ok()) {
    errors.push_back(runs.error());
  } else {
    status = print_results(runs.value(), console, errors);
  }
  // Signals that come from here on stay blocked and pending: the benchmark is over.
  watcher.stop();
  const int signal = interruption.signal();
  if (journal) {
    const std::optional<std::string> interrupted_by =
        signal != 0 ? std::optional<std::string>(signal_name(signal)) : std::nullopt;
    status = end_journal(*journal, signal != 0 ? interruption.exit_status() : status,
                         interrupted_by, errors);
  }
  for (const std::string& error : errors) {
    fail(error_fd, error);
  }
  if (signal != 0) {
    return interruption.finish(ended);
  }
  return status;
}

}  // namespace sorvik
