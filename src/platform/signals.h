#pragma once

// The signals that stop the program (SIGINT, SIGTERM, SIGHUP), taken in one place: blocked in
// every thread, and read by one watcher thread from a signalfd. One that the launcher left
// ignored (nohup, a script's background job) stays ignored, for us and our solvers alike.

#include <functional>
#include <string>
#include <thread>

#include "platform/fd.h"
#include "platform/result.h"

namespace sorvik {

// "SIGINT", "SIGTERM", "SIGHUP"; "signal N" for any other.
std::string signal_name(int signal);

// Blocks the stop signals in the calling thread and so in every thread it starts afterwards.
// Called before any thread exists: a thread that left them unblocked would take them with the
// default action, which ends the process at once.
void block_stop_signals();

// Gives SIGCHLD its default disposition back. A launcher that left it ignored would have the
// kernel reap every child before it could be waited for. Called before any thread exists.
void reset_child_signal();

// Hands every stop signal to `handler`, on a thread of its own, from start until stop. The
// signals must be blocked in every thread, or some other thread may take them instead.
class SignalWatcher {
 public:
  explicit SignalWatcher(std::function<void(int signal)> handler);
  ~SignalWatcher();
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

  // Fails with "failed to watch for signals: {reason}" when the signalfd or the wake pipe cannot
  // be had, and with thread_start_error's message when the thread cannot be started.
  Result<Done> start();
  // Returns once the handler is no longer running and will not run again. A signal that was
  // pending when it was called has been handed over; one that comes later stays pending and
  // blocked.
  void stop();

 private:
  void watch();

  std::function<void(int signal)> handler_;
  UniqueFd signals_;
  UniqueFd wake_read_;
  UniqueFd wake_write_;
  std::thread thread_;
};

}  // namespace sorvik
