#include "platform/child_watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <utility>

#include "platform/os.h"
#include "platform/retry.h"

namespace sorvik {

namespace {

using Clock = std::chrono::steady_clock;

// A descriptor that becomes readable when `pid` exits; none where the kernel has no
// pidfd_open (before 5.3) or will not give one, and the caller falls back.
UniqueFd open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  // Close-on-exec by the kernel's own choice, so no later child inherits it.
  const long fd = syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    return UniqueFd(static_cast<int>(fd));
  }
#endif
  return UniqueFd();
}

// Whether `pid` has exited, leaving it unreaped. A child we can no longer wait for counts as
// exited: nothing would ever tell us otherwise.
bool has_exited(pid_t pid) {
  siginfo_t info{};
  if (retry_on_eintr([&] { return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT); }) != 0) {
    return errno == ECHILD;
  }
  return info.si_pid != 0;
}

double seconds_of(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

int poll_timeout(std::optional<Clock::time_point> deadline, Clock::time_point now) {
  if (!deadline) {
    return -1;
  }
  if (*deadline <= now) {
    return 0;
  }
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
  return static_cast<int>(std::min<long long>(wait, INT_MAX));
}

// Reads what one ready pipe holds. False at its end (or a read error, which can only be
// treated as the end), and the pipe is then closed: a writer left behind gets EPIPE instead of
// blocking on a pipe nobody reads.
bool read_ready(UniqueFd& end, std::array<char, 65536>& buffer, int stream,
                const std::function<void(int stream, std::string_view bytes)>& consume) {
  const ssize_t got = retry_on_eintr([&] { return read(end.get(), buffer.data(), buffer.size()); });
  if (got < 0 && errno == EAGAIN) {
    return true;
  }
  if (got <= 0) {
    end.reset();
    return false;
  }
  consume(stream, std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  return true;
}

// The watch of one child: its pipes, its exit, and the time limit's signals.
class ChildWatcher {
 public:
  ChildWatcher(CapturedChild& child, const WatchOptions& options)
      : child_(child), options_(options), started_(Clock::now()) {
    if (options.use_pidfd) {
      pidfd_ = open_pidfd(child.pid);
    }
    std::array<UniqueFd*, 2> ends = {&child.output, &child.error_output};
    for (std::size_t i = 0; i < ends.size(); ++i) {
      polled_[i] = pollfd{ends[i]->get(), POLLIN, 0};
      open_pipes_ += ends[i]->valid() ? 1 : 0;
    }
    // poll skips a negative descriptor, so the fallback simply leaves this slot out.
    polled_[2] = pollfd{pidfd_.get(), POLLIN, 0};
    if (options.terminate_after) {
      signal_at_ = started_ + *options.terminate_after;
    }
  }

  Result<ChildWatch> run(const std::function<void(int stream, std::string_view bytes)>& consume) {
    std::array<UniqueFd*, 2> ends = {&child_.output, &child_.error_output};
    // One pipe's worth per read: a full pipe is emptied in one call.
    std::array<char, 65536> buffer;
    while (!exited_at_ || open_pipes_ > 0) {
      const Clock::time_point now = Clock::now();
      if (retry_on_eintr([&] { return poll(polled_.data(), polled_.size(), timeout(now)); }) < 0) {
        const int error = errno;
        close_pipes();
        return os_error(error);
      }
      for (std::size_t i = 0; i < ends.size(); ++i) {
        // POLLHUP and POLLERR come without POLLIN at end of file; the read then says so.
        if (polled_[i].fd >= 0 && polled_[i].revents != 0 &&
            !read_ready(*ends[i], buffer, static_cast<int>(i), consume)) {
          polled_[i].fd = -1;
          --open_pipes_;
        }
      }
      after_poll(Clock::now());
    }
    return ChildWatch{*exited_at_, terminated_};
  }

 private:
  int timeout(Clock::time_point now) const {
    if (exited_at_) {
      return poll_timeout(*exited_at_ + options_.holder_grace, now);
    }
    std::optional<Clock::time_point> deadline = signal_at_;
    if (!pidfd_.valid()) {
      // Nothing wakes us when the child exits while another process holds its pipes: look
      // again soon. Once the pipes have ended the exit is imminent, so the first looks are
      // quick and keep a short run short.
      const Clock::time_point check = now + recheck_;
      deadline = deadline ? std::min(*deadline, check) : check;
    }
    return poll_timeout(deadline, now);
  }

  void after_poll(Clock::time_point now) {
    if (!exited_at_) {
      const bool exited = pidfd_.valid() ? polled_[2].revents != 0 : has_exited(child_.pid);
      if (exited) {
        exited_at_ = now;
        polled_[2].fd = -1;
      }
    }
    if (exited_at_ && open_pipes_ > 0 && now >= *exited_at_ + options_.holder_grace) {
      // Someone else holds the pipes; the run is over all the same.
      close_pipes();
    }
    if (!exited_at_ && signal_at_ && now >= *signal_at_) {
      send_limit_signal(now);
    }
    if (!pidfd_.valid()) {
      recheck_ = open_pipes_ == 0 ? std::min(recheck_ * 2, kLongRecheck) : kLongRecheck;
    }
  }

  void send_limit_signal(Clock::time_point now) {
    // The child is unreaped, so its group is still its own.
    kill(-child_.pid, next_signal_);
    terminated_ = true;
    if (next_signal_ == SIGTERM) {
      next_signal_ = SIGKILL;
      signal_at_ = now + options_.kill_delay;
    } else {
      signal_at_.reset();
    }
  }

  void close_pipes() {
    child_.output.reset();
    child_.error_output.reset();
    polled_[0].fd = -1;
    polled_[1].fd = -1;
    open_pipes_ = 0;
  }

  static constexpr std::chrono::milliseconds kLongRecheck{100};

  CapturedChild& child_;
  const WatchOptions& options_;
  const Clock::time_point started_;
  UniqueFd pidfd_;
  std::array<pollfd, 3> polled_{};
  int open_pipes_ = 0;
  std::optional<Clock::time_point> exited_at_;
  std::optional<Clock::time_point> signal_at_;
  int next_signal_ = SIGTERM;
  bool terminated_ = false;
  std::chrono::milliseconds recheck_{1};
};

}  // namespace

Result<ChildWatch> watch_child(
    CapturedChild& child, const std::function<void(int stream, std::string_view bytes)>& consume,
    const WatchOptions& options) {
  ChildWatcher watcher(child, options);
  return watcher.run(consume);
}

Result<Done> wait_exited(pid_t pid) {
  if (pid <= 0) {
    return os_error(ECHILD);
  }
  siginfo_t info{};
  if (retry_on_eintr([&] { return waitid(P_PID, pid, &info, WEXITED | WNOWAIT); }) != 0) {
    return os_error(errno);
  }
  return Done{};
}

Result<ChildExit> wait_child(pid_t pid) {
  // waitpid would take 0 and -1 to mean "any child", which is never what a caller means.
  if (pid <= 0) {
    return os_error(ECHILD);
  }
  int status = 0;
  // wait4 reaps exactly as waitpid does, and hands over the rusage the kernel keeps until then.
  struct rusage used {};
  if (retry_on_eintr([&] { return wait4(pid, &status, 0, &used); }) < 0) {
    return os_error(errno);
  }
  const ChildUsage usage{seconds_of(used.ru_utime), seconds_of(used.ru_stime),
                         static_cast<std::uint64_t>(std::max<long>(used.ru_maxrss, 0))};
  if (WIFEXITED(status)) {
    return ChildExit{WEXITSTATUS(status), usage};
  }
  return ChildExit{std::nullopt, usage};
}

Result<ChildExit> wait_child(CapturedChild& child) {
  // Whatever waitpid says, it is not asked twice about the same pid: after a failure the pid
  // may already belong to someone else.
  return wait_child(std::exchange(child.pid, -1));
}

}  // namespace sorvik
