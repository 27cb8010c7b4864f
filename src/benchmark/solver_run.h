#pragma once

// One solver run: the child process, its output read as it comes, and the judgement of how the
// run ended.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_result.h"
#include "platform/spawn.h"

namespace sorvik {

class CpuLeases;
class ProcessGroups;

// What differs from run to run.
struct SolverJob {
  std::string instance_path;
  std::uint64_t seed = 0;
};

// The same for every run of one benchmark.
struct SolverSettings {
  std::string solver_path;
  std::uint64_t time_limit = 0;
  std::string initial_method;
  std::string project_root;              // the working directory of every run
  std::vector<std::string> environment;  // every run's whole environment
  // Where every run records its solver's process group while it is unreaped, so that a stop
  // signal reaches it; none: nobody stops runs from outside.
  ProcessGroups* process_groups = nullptr;
  // SORVIK_KILL_AFTER: seconds after which a solver still running is stopped.
  std::optional<std::uint64_t> kill_after_s = std::nullopt;
  // False forces the watch of the solver's exit that kernels without pidfd_open get.
  bool watch_exit_by_pidfd = true;
  // SORVIK_PIN_CPUS: where every run takes the one CPU its solver runs on; none: not pinned.
  CpuLeases* pinned_cpus = nullptr;
  // SORVIK_VERIFY=1: the solution of each successful run is checked against its instance.
  bool verify = false;
};

// The one setting of its own that every solver run gets in its environment, as the announcement
// shows it: the harness runs one solver per worker and wants each to use one thread.
inline constexpr std::string_view kThreadsVariable = "GES_THREADS";
inline constexpr std::string_view kThreadsValue = "1";

// `environment` as a solver run gets it: with GES_THREADS=1, since the harness runs one
// solver per worker and wants each to use one thread.
std::vector<std::string> solver_environment(const std::vector<std::string>& environment);

// Runs the solver once and judges the run, checking its solution when asked. Never fails: every
// outcome is a record, an internal error of our own (such as running out of memory) included.
RunResult run_solver(const SolverJob& job, const SolverSettings& settings);

// The same, with `may_start` asked once the run is ready, just before the solver starts (and
// not asked when the run fails before, its pipes not to be had, say): none when it said no, and
// nothing ran. The run's time starts as the solver does, so a wait at the gate is not counted.
std::optional<RunResult> run_solver_gated(const SolverJob& job, const SolverSettings& settings,
                                          const StartGate& may_start);

// The failed record of a job whose run threw `reason` (an allocation that failed, say), so that
// its result is kept and the other runs go on.
RunResult internal_failure(const SolverJob& job, double runtime_s, const char* reason);

}  // namespace sorvik
