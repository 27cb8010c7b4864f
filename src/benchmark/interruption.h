#pragma once

// What a stop signal (SIGINT, SIGTERM, SIGHUP) does to a benchmark, by the phase it comes in.
// Before the runs: passed on to the build when one is running, otherwise the benchmark ends at
// once. During the runs: no further run starts and the signal goes to every running solver's
// group; a second one kills those groups. After the runs: the exit status changes, and a
// second signal ends the report at once. In every phase, from the first signal on, standard
// output waits at most kReaderPatience for a reader that takes nothing, and is then given up:
// a report nobody reads must not keep a stopped benchmark from ending.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

#include "platform/process_groups.h"

namespace sorvik {

class FdStreamBuf;

// How long, once a stop signal came, the driver waits for a reader of standard output that
// takes nothing. Long enough for a pager or a log pipe that is merely slow, short enough to end
// well within the grace period that schedulers, supervisors and container runtimes give before
// SIGKILL. docs/stopping.md gives the figure.
inline constexpr std::chrono::milliseconds kReaderPatience{2000};

class Interruption {
 public:
  // `total_runs` is the size of the run list; `error_fd` takes the message of a benchmark
  // that ends before its runs; `output`, when given, is standard output, given up on as above.
  Interruption(ProcessGroups& groups, std::size_t total_runs, int error_fd,
               FdStreamBuf* output = nullptr);

  // Called for every stop signal, on the thread that takes them.
  void on_signal(int signal);
  // Marks the start of the runs. False when a signal came first: nothing may start then.
  bool begin_runs();
  // Marks the end of the runs, `runs_ended` of them: no solver is left to pass a signal on to.
  void end_runs(std::size_t runs_ended);

  // The first signal, 0 while none came.
  int signal() const;
  // "[error] interrupted by SIGINT: {k} of {N} runs not started", with its line break.
  std::string message(std::size_t runs_ended) const;
  // 128 + the first signal.
  int exit_status() const;
  // Writes the message of a benchmark stopped by a signal, with `runs_ended` runs, and gives
  // its exit status. Signals that come later change nothing, so the message is written once
  // even when the watcher would have ended the program at the same moment.
  int finish(std::size_t runs_ended);

 private:
  enum class Phase { kPreparing, kRunning, kReporting, kFinished };

  // Writes the message and ends the process with the status, from the watcher's thread.
  [[noreturn]] void end_now(std::size_t runs_ended) const;

  ProcessGroups& groups_;
  const std::size_t total_runs_;
  const int error_fd_;
  FdStreamBuf* const output_;
  mutable std::mutex mutex_;
  Phase phase_ = Phase::kPreparing;
  int first_signal_ = 0;
  int signals_ = 0;
  std::size_t runs_ended_ = 0;
};

}  // namespace sorvik
