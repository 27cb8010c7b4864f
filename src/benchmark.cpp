#include "benchmark.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <variant>

#include "bks.h"
#include "environment_settings.h"
#include "instances.h"
#include "interruption.h"
#include "options.h"
#include "platform/os.h"
#include "platform/output.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/text.h"
#include "progress.h"
#include "project_path.h"
#include "report.h"
#include "solver_binary.h"
#include "solver_run.h"
#include "worker_pool.h"

namespace sorvik {

namespace {

// Standard output as the phases write it, with the first failed write remembered: a reader
// that went away (| head) is reported by name and ends the benchmark.
class Console {
 public:
  explicit Console(int fd) : buffer_(fd), out_(&buffer_) {}

  std::ostream& out() { return out_; }
  // Flushes what is buffered; true once a write has failed.
  bool broken() {
    out_.flush();
    return buffer_.error() != 0;
  }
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

int fail_output(int error_fd, const Console& console) {
  return fail(error_fd, "failed to write to standard output: " + os_error_text(console.error()));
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
// Standard streams, the signal watcher's, and some to spare for the system libraries.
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

std::size_t worker_count(std::size_t total, std::uint64_t jobs) {
  return static_cast<std::size_t>(std::min<std::uint64_t>(total, jobs));
}

// The announcement, then every run with its progress line. The records come in arrival order;
// once a line cannot be written no further run starts.
Result<std::vector<RunResult>> run_all(const std::vector<std::string>& run_list, const Args& args,
                                       const SolverSettings& settings, std::ostream& out) {
  const std::size_t total = run_list.size();
  const std::size_t workers = worker_count(total, args.jobs);
  const RunPlan plan{total,
                     workers,
                     args.time_limit,
                     args.base_seed,
                     seed_mode_name(args.seed_mode),
                     args.initial_method};
  if (!write_line(out, announcement_line(plan))) {
    return std::vector<RunResult>{};
  }
  // After a failed line nothing more is written: a later line must not seem to succeed.
  bool writing = true;
  return run_worker_pool(make_jobs(run_list, args.base_seed, args.seed_mode), settings, workers,
                         [&](const RunResult& run, std::size_t arrived) {
                           writing = writing && write_line(out, progress_line(arrived, total, run));
                           return writing;
                         });
}

bool any_failed(const std::vector<RunResult>& results) {
  return std::any_of(results.begin(), results.end(),
                     [](const RunResult& run) { return run.error.has_value(); });
}

// The table and the summary of the runs that ended, and the status they give.
int report(const Result<std::vector<RunResult>>& results, const BksMap& bks, Console& console,
           int error_fd) {
  if (!results.ok()) {
    return fail(error_fd, results.error());
  }
  if (console.broken()) {
    return fail_output(error_fd, console);
  }
  std::ostream& out = console.out();
  const ReportTally tally = print_table(results.value(), bks, out);
  print_summary(results.value(), tally, out);
  if (console.broken()) {
    return fail_output(error_fd, console);
  }
  return any_failed(results.value()) ? 1 : 0;
}

}  // namespace

std::vector<SolverJob> make_jobs(const std::vector<std::string>& run_list, std::uint64_t base_seed,
                                 SeedMode seed_mode) {
  std::vector<SolverJob> jobs;
  jobs.reserve(run_list.size());
  for (std::size_t i = 0; i < run_list.size(); ++i) {
    // Unsigned arithmetic wraps modulo 2^64, as the seeds of the offset mode must.
    const std::uint64_t offset = seed_mode == SeedMode::kOffset ? i : 0;
    jobs.push_back(SolverJob{run_list[i], base_seed + offset});
  }
  return jobs;
}

int run_benchmark(const BenchmarkProcess& process) {
  const std::string& root = process.project_root;
  const int error_fd = process.error_fd;
  Console console(process.output_fd);
  std::ostream& out = console.out();

  ParseOutcome parsed = parse_args(process.arguments, out);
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
  Interruption interruption(groups, run_list.value().size(), error_fd);
  SignalWatcher watcher([&interruption](int signal) { interruption.on_signal(signal); });
  if (process.take_stop_signals) {
    const Result<Done> watching = watcher.start();
    if (!watching.ok()) {
      return fail(error_fd, "failed to watch for signals: " + watching.error());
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
  const Result<Done> descriptors =
      check_descriptors(worker_count(run_list.value().size(), args.jobs), args.jobs);
  if (!descriptors.ok()) {
    return fail(error_fd, descriptors.error());
  }

  SolverSettings settings{solver_path, args.time_limit, args.initial_method, root,
                          solver_environment(process.environment)};
  settings.process_groups = &groups;
  settings.kill_after_s = environment.value().kill_after_s;
  if (!interruption.begin_runs()) {
    return interruption.finish(0);
  }
  const Result<std::vector<RunResult>> results = run_all(run_list.value(), args, settings, out);
  interruption.end_runs(results.ok() ? results.value().size() : 0);
  const int status = report(results, bks.value(), console, error_fd);
  // Signals that come from here on stay blocked and pending: the benchmark is over.
  watcher.stop();
  if (interruption.signal() != 0) {
    return interruption.finish(results.ok() ? results.value().size() : 0);
  }
  return status;
}

}  // namespace sorvik
