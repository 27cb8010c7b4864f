#include "benchmark/solver_run.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>
#include <utility>

#include "benchmark/instance_file.h"
#include "benchmark/pinning.h"
#include "benchmark/solution_check.h"
#include "benchmark/solver_output.h"
#include "core/instance_names.h"
#include "platform/child_watch.h"
#include "platform/environment.h"
#include "platform/path.h"
#include "platform/process_groups.h"
#include "platform/spawn.h"
#include "platform/stopwatch.h"
#include "platform/text.h"

namespace sorvik {

namespace {

// Every record starts here, so that name and runtime are filled alike however the run ended.
RunResult new_record(const SolverJob& job, double runtime_s) {
  RunResult record;
  record.name = run_name(job.instance_path);
  record.runtime_s = runtime_s;
  return record;
}

ChildCommand solver_command(const SolverJob& job, const SolverSettings& settings) {
  ChildCommand command;
  command.arguments = {settings.solver_path, job.instance_path, std::to_string(settings.time_limit),
                       std::to_string(job.seed), settings.initial_method};
  command.working_directory = settings.project_root;
  command.environment = &settings.environment;
  command.own_process_group = true;
  return command;
}

// The last kStderrTailBytes of a stream, however much passes through: a solver may write
// gigabytes of log, and only the end is worth keeping for a failure.
class StreamTail {
 public:
  void feed(std::string_view bytes) {
    cut_ = cut_ || tail_.size() + bytes.size() > kStderrTailBytes;
    if (bytes.size() >= kStderrTailBytes) {
      tail_.assign(bytes.substr(bytes.size() - kStderrTailBytes));
      return;
    }
    const std::size_t keep = std::min(tail_.size(), kStderrTailBytes - bytes.size());
    tail_.erase(0, tail_.size() - keep);
    tail_.append(bytes);
  }

  // Starts at a character when the cut fell inside one, rather than at a stray continuation
  // byte that would read back as a replacement character.
  std::string take() {
    if (cut_) {
      std::size_t skip = 0;
      while (skip < 3 && skip < tail_.size() &&
             (static_cast<unsigned char>(tail_[skip]) & 0xC0) == 0x80) {
        ++skip;
      }
      tail_.erase(0, skip);
    }
    return std::move(tail_);
  }

 private:
  std::string tail_;
  bool cut_ = false;
};

// What happened to the child; `failure` is the system's text when it could not be started or
// waited for.
struct ChildEnd {
  std::optional<std::string> failure;
  ChildExit exit;
  std::optional<std::chrono::steady_clock::time_point> exited_at;
  bool killed_by_watchdog = false;
};

// Keeps the solver's group recorded from its start until just before it is reaped, however
// the run is left: a stop signal must reach it all that time, and never after.
class RecordedGroup {
 public:
  RecordedGroup(ProcessGroups* groups, pid_t group) : groups_(groups), group_(group) {
    if (groups_ != nullptr) {
      groups_->add(group_);
    }
  }
  ~RecordedGroup() { release(); }
  RecordedGroup(const RecordedGroup&) = delete;
  RecordedGroup& operator=(const RecordedGroup&) = delete;

  void release() {
    if (groups_ != nullptr) {
      groups_->remove(group_);
      groups_ = nullptr;
    }
  }

 private:
  ProcessGroups* groups_;
  pid_t group_;
};

WatchOptions watch_options(const SolverSettings& settings) {
  WatchOptions options;
  options.use_pidfd = settings.watch_exit_by_pidfd;
  if (settings.kill_after_s) {
    // Far beyond any run, a limit is as good as none; the clock must not overflow.
    const std::uint64_t seconds = std::min<std::uint64_t>(*settings.kill_after_s, 1ULL << 40);
    options.terminate_after = std::chrono::seconds(seconds);
  }
  return options;
}

// The CPU a run's solver is pinned to, held from before its start until after it is reaped.
class HeldCpu {
 public:
  explicit HeldCpu(CpuLeases* leases)
      : leases_(leases), cpu_(leases != nullptr ? leases->take() : std::nullopt) {}
  ~HeldCpu() {
    if (cpu_) {
      leases_->give_back(*cpu_);
    }
  }
  HeldCpu(const HeldCpu&) = delete;
  HeldCpu& operator=(const HeldCpu&) = delete;

  const std::optional<unsigned>& cpu() const { return cpu_; }

 private:
  CpuLeases* leases_;
  std::optional<unsigned> cpu_;
};

// None when `may_start` said no, and nothing was started. `stopwatch` starts with the solver:
// each chunk of output is read at a moment of the trajectory.
std::optional<ChildEnd> run_child(const SolverJob& job, const SolverSettings& settings,
                                  const std::optional<unsigned>& cpu, const StartGate& may_start,
                                  const Stopwatch& stopwatch, OutputReader& reader,
                                  StreamTail& stderr_tail) {
  ChildCommand command = solver_command(job, settings);
  command.cpu = cpu;
  Result<CapturedChild> child = start_captured(command, may_start);
  if (!child.ok()) {
    return ChildEnd{child.error(), {}, {}, false};
  }
  if (child.value().pid < 0) {
    return std::nullopt;
  }
  // Declared after the child, so it is released before the child's own cleanup reaps it.
  RecordedGroup recorded(settings.process_groups, child.value().pid);
  const Result<ChildWatch> watched = watch_child(
      child.value(),
      [&](int stream, std::string_view bytes) {
        const auto which = static_cast<OutputStream>(stream);
        reader.feed(which, bytes, stopwatch.seconds());
        if (which == OutputStream::kStandardError) {
          stderr_tail.feed(bytes);
        }
      },
      watch_options(settings));
  if (watched.ok() && watched.value().terminated) {
    // A helper that ignored SIGTERM would outlive a solver the watchdog ended; its group is
    // still the solver's until the solver is reaped.
    kill(-child.value().pid, SIGKILL);
  }
  recorded.release();
  // Waited for even when watching failed, so that no child is left behind.
  const Result<ChildExit> exit = wait_child(child.value());
  if (!watched.ok()) {
    return ChildEnd{watched.error(), {}, {}, false};
  }
  if (!exit.ok()) {
    return ChildEnd{exit.error(), {}, {}, false};
  }
  return ChildEnd{std::nullopt, exit.value(), watched.value().exited_at,
                  watched.value().terminated};
}

// Takes the trajectory from `output`, which needs it no more.
RunResult judge_run(RunResult record, const ChildExit& exit, SolverOutput& output) {
  record.trajectory = std::move(output.trajectory);
  record.vehicles = output.vehicles;
  record.distance = output.distance;
  record.main_iters = output.main_iters;
  record.ges_runs = output.ges_runs;
  record.ges_inner_iters = output.ges_inner_iters;
  record.exit_code = exit.code.value_or(-1);
  if (exit.code != 0) {
    record.error = "solver exited with code " + std::to_string(exit.code.value_or(-1));
  } else if (!output.vehicles || !output.distance) {
    record.error = "failed to parse Vehicles/Distance from solver output";
  }
  return record;
}

// What the kernel measured of the solver, and where it ran.
RunResult with_usage(RunResult record, const ChildExit& exit, const std::optional<unsigned>& cpu) {
  if (exit.usage) {
    record.cpu_user_s = exit.usage->user_s;
    record.cpu_system_s = exit.usage->system_s;
    record.max_rss_kib = exit.usage->max_rss_kib;
  }
  if (cpu) {
    record.cpu = *cpu;
  }
  return record;
}

// The printed solution of a successful run against its instance; a fault fails the run. Takes
// the routes from `output` once they are checked.
void check_run(RunResult& record, const SolverJob& job, const SolverSettings& settings,
               SolverOutput& output) {
  PrintedSolution& solution = *output.solution;
  const Result<PdptwInstance> instance =
      read_instance_file(resolve_project_path(settings.project_root, job.instance_path));
  if (!instance.ok()) {
    record.check = "cannot read instance " + utf8_lossy(job.instance_path) + ": " +
                   utf8_lossy(instance.error());
  } else {
    SolutionCheck check = check_solution(instance.value(), solution, *output.vehicles,
                                         *output.distance, *output.distance_text);
    record.check = std::move(check.verdict);
    record.checked_distance = check.recomputed_distance;
  }
  record.routes = std::move(solution.routes);
  if (*record.check != kCheckOk) {
    record.error = "solution check failed: " + *record.check;
  }
}

}  // namespace

std::vector<std::string> solver_environment(const std::vector<std::string>& environment) {
  return environment_with(environment, kThreadsVariable, kThreadsValue);
}

std::optional<RunResult> run_solver_gated(const SolverJob& job, const SolverSettings& settings,
                                          const StartGate& may_start) {
  // Restarted as the solver starts: a wait at the gate is no part of the solver's time.
  Stopwatch stopwatch;
  const HeldCpu held(settings.pinned_cpus);
  if (settings.pinned_cpus != nullptr && !held.cpu()) {
    // Not with at most as many workers as CPUs, which the driver checks before any run.
    return internal_failure(job, stopwatch.seconds(), "no CPU left to pin the solver to");
  }
  const StartGate start = [&] {
    if (may_start && !may_start()) {
      return false;
    }
    stopwatch = Stopwatch();
    return true;
  };
  OutputReader reader(settings.verify ? ReadRoutes::kYes : ReadRoutes::kNo);
  StreamTail stderr_tail;
  const std::optional<ChildEnd> ended =
      run_child(job, settings, held.cpu(), start, stopwatch, reader, stderr_tail);
  if (!ended) {
    return std::nullopt;
  }
  // The solver's own time: a helper it left holding the pipes does not count.
  RunResult record = new_record(
      job, ended->exited_at ? stopwatch.seconds_at(*ended->exited_at) : stopwatch.seconds());
  if (ended->failure) {
    record.error = "failed to start solver: " + *ended->failure;
    return record;
  }
  reader.finish(OutputStream::kStandardOutput);
  reader.finish(OutputStream::kStandardError);
  SolverOutput output = std::move(reader).result();
  record = judge_run(std::move(record), ended->exit, output);
  record = with_usage(std::move(record), ended->exit, held.cpu());
  if (ended->killed_by_watchdog) {
    record.error =
        "solver killed after " + std::to_string(*settings.kill_after_s) + " s (SORVIK_KILL_AFTER)";
  }
  // A run that failed already keeps its own error, and its solution is not looked at.
  if (settings.verify && !record.error) {
    check_run(record, job, settings, output);
  }
  if (record.error) {
    record.stderr_tail = stderr_tail.take();
  }
  return record;
}

RunResult run_solver(const SolverJob& job, const SolverSettings& settings) {
  // Without a gate the solver always starts, so there is always a record.
  return *run_solver_gated(job, settings, nullptr);
}

RunResult internal_failure(const SolverJob& job, double runtime_s, const char* reason) {
  RunResult record = new_record(job, runtime_s);
  record.error = std::string("internal error: ") + reason;
  return record;
}

}  // namespace sorvik
