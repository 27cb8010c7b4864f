#include "platform/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <exception>

#include "platform/os.h"
#include "platform/retry.h"

namespace sorvik {

namespace {

// Only the stop signals the launcher did not leave ignored: under nohup (SIGHUP) or in the
// background of a script (SIGINT), the launcher asked that they pass us by, and our solvers
// inherit the same. Taking them anyway would stop a benchmark its user meant to outlive the
// terminal. Blocked, a signal would stay pending even while ignored, hence the check.
sigset_t stop_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_IGN) {
      sigaddset(&set, signal);
    }
  }
  return set;
}

}  // namespace

std::string signal_name(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGKILL:
      return "SIGKILL";
    default:
      return "signal " + std::to_string(signal);
  }
}

void block_stop_signals() {
  const sigset_t set = stop_signal_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void reset_child_signal() {
  signal(SIGCHLD, SIG_DFL);
}

SignalWatcher::SignalWatcher(std::function<void(int signal)> handler)
    : handler_(std::move(handler)) {}

SignalWatcher::~SignalWatcher() {
  stop();
}

Result<Done> SignalWatcher::start() {
  const sigset_t set = stop_signal_set();
  signals_ = UniqueFd(signalfd(-1, &set, SFD_CLOEXEC));
  if (!signals_.valid()) {
    return Error{"failed to watch for signals: " + os_error_text(errno)};
  }
  int wake[2];
  if (pipe2(wake, O_CLOEXEC) != 0) {
    return Error{"failed to watch for signals: " + os_error_text(errno)};
  }
  wake_read_ = UniqueFd(wake[0]);
  wake_write_ = UniqueFd(wake[1]);
  try {
    thread_ = std::thread([this] { watch(); });
  } catch (const std::exception& error) {
    return Error{thread_start_error(error)};
  }
  return Done{};
}

void SignalWatcher::stop() {
  if (!thread_.joinable()) {
    return;
  }
  // Closing the write end is the wake-up: the watcher sees end of file on the read end.
  wake_write_.reset();
  thread_.join();
}

void SignalWatcher::watch() {
  std::array<pollfd, 2> polled = {pollfd{signals_.get(), POLLIN, 0},
                                  pollfd{wake_read_.get(), POLLIN, 0}};
  for (;;) {
    if (retry_on_eintr([&] { return poll(polled.data(), polled.size(), -1); }) < 0) {
      return;
    }
    // Signals before the wake-up: one sent before stop() was called is still the caller's,
    // though the watcher, not yet scheduled, may wake to both at once.
    if (polled[0].revents != 0) {
      signalfd_siginfo info{};
      const ssize_t got = retry_on_eintr([&] { return read(signals_.get(), &info, sizeof info); });
      if (got == static_cast<ssize_t>(sizeof info)) {
        handler_(static_cast<int>(info.ssi_signo));
      }
      continue;
    }
    if (polled[1].revents != 0) {
      return;
    }
  }
}

}  // namespace sorvik
