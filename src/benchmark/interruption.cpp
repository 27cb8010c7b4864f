#include "benchmark/interruption.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "platform/output.h"
#include "platform/signals.h"

namespace sorvik {

Interruption::Interruption(ProcessGroups& groups, std::size_t total_runs, int error_fd,
                           FdStreamBuf* output)
    : groups_(groups), total_runs_(total_runs), error_fd_(error_fd), output_(output) {}

void Interruption::on_signal(int signal) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (first_signal_ == 0) {
    first_signal_ = signal;
  }
  ++signals_;
  if (phase_ == Phase::kFinished) {
    return;
  }
  // Whatever the driver still writes (the progress lines of the runs that end now, the table)
  // waits for the reader only so long; the journal and the exit status do not depend on it.
  if (output_ != nullptr) {
    output_->give_up_after(kReaderPatience);
  }
  if (phase_ == Phase::kReporting) {
    // Every solver is reaped: the report may finish, unless it is asked again, when the user
    // wants no more of it.
    if (signals_ > 1) {
      end_now(runs_ended_);
    }
    return;
  }
  // The first signal is passed on as it came, so that a solver or a build can end in its own
  // way; a second one means now.
  groups_.signal_all(signals_ == 1 ? signal : SIGKILL);
  if (phase_ == Phase::kPreparing) {
    // Nothing of ours is running (not even the build), and the main thread may be blocked in
    // a read that never returns (a BKS file on a FIFO): end here. Under the groups' lock, so
    // that no build can start in between.
    groups_.run_if_empty([this] { end_now(0); });
  }
}

void Interruption::end_now(std::size_t runs_ended) const {
  const std::string line = message(runs_ended);
  [[maybe_unused]] const ssize_t ignored = ::write(error_fd_, line.data(), line.size());
  _exit(128 + first_signal_);
}

bool Interruption::begin_runs() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (first_signal_ != 0) {
    return false;
  }
  phase_ = Phase::kRunning;
  return true;
}

void Interruption::end_runs(std::size_t runs_ended) {
  std::lock_guard<std::mutex> lock(mutex_);
  phase_ = Phase::kReporting;
  runs_ended_ = runs_ended;
}

int Interruption::signal() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return first_signal_;
}

std::string Interruption::message(std::size_t runs_ended) const {
  const std::size_t not_started = total_runs_ - std::min(runs_ended, total_runs_);
  return "[error] interrupted by " + signal_name(first_signal_) + ": " +
         std::to_string(not_started) + " of " + std::to_string(total_runs_) + " runs not started\n";
}

int Interruption::exit_status() const {
  return 128 + signal();
}

int Interruption::finish(std::size_t runs_ended) {
  std::lock_guard<std::mutex> lock(mutex_);
  phase_ = Phase::kFinished;
  const std::string line = message(runs_ended);
  [[maybe_unused]] const ssize_t ignored = ::write(error_fd_, line.data(), line.size());
  return 128 + first_signal_;
}

}  // namespace sorvik
