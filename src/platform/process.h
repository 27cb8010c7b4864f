#pragma once

// Child processes: started from an argument vector (never through a shell), their output read
// through pipes, their end waited for.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fd.h"
#include "platform/result.h"

namespace sorvik {

// What a child is started with. arguments[0] is the program.
struct ChildCommand {
  std::vector<std::string> arguments;
  std::string working_directory;  // empty: this process's own
  // The child's whole environment; none: this process's environment, inherited unchanged.
  std::optional<std::vector<std::string>> environment;
  // Started as the leader of a process group of its own: a terminal's Ctrl-C then reaches us
  // alone, and a signal we pass on reaches whatever the child started as well.
  bool own_process_group = false;
};

// A child whose standard output and standard error come to us through pipes. Destroying it
// closes the pipes and reaps the child if nobody waited for it, so that no child outlives the
// code that started it, whatever way that code is left.
struct CapturedChild {
  pid_t pid = -1;
  UniqueFd output;        // read end of the child's standard output
  UniqueFd error_output;  // read end of the child's standard error

  CapturedChild() = default;
  CapturedChild(CapturedChild&& other) noexcept;
  CapturedChild& operator=(CapturedChild&&) = delete;
  ~CapturedChild();
};

// How a child ended: its exit code when it exited normally, none otherwise (a signal).
struct ChildExit {
  std::optional<int> code;
};

// This process's environment as "NAME=value" entries. Read once, at start, by the program;
// everything below it takes the environment as data.
std::vector<std::string> process_environment();

// The value of `name` in `environment`, none when it is not set.
std::optional<std::string_view> environment_value(const std::vector<std::string>& environment,
                                                  std::string_view name);

// `environment` with `name` set to `value`, replacing any earlier setting.
std::vector<std::string> environment_with(const std::vector<std::string>& environment,
                                          std::string_view name, std::string_view value);

// Starts `command` with standard input from /dev/null and both output streams piped to us. On
// failure the message is the system's error text, "{} (os error {})".
Result<CapturedChild> start_captured(const ChildCommand& command);

// Starts `command` with our standard streams, finding the program through the PATH of the
// environment it is given (or of this process). Gives the pid.
Result<pid_t> start_inheriting(const ChildCommand& command);

// How a captured child is watched while its pipes are read.
struct WatchOptions {
  // The child's exit is seen through a pidfd in the poll set. False forces the fallback for
  // kernels without pidfd_open (before 5.3): a check at short intervals, without reaping.
  bool use_pidfd = true;
  // How long pipes still held by another process (a background helper the child started) are
  // read after the child itself has exited.
  std::chrono::milliseconds holder_grace{500};
  // When set, a child still running this long after the watch began gets SIGTERM on its
  // process group, and SIGKILL `kill_delay` later. The child must lead a group of its own.
  std::optional<std::chrono::milliseconds> terminate_after;
  std::chrono::milliseconds kill_delay{5000};
};

// What the watch saw. The child is not reaped yet, so its pid and group stay ours.
struct ChildWatch {
  std::chrono::steady_clock::time_point exited_at;  // when its exit was seen
  bool terminated = false;                          // the time limit of the options was hit
};

// Reads both pipes of `child` as data arrives, handing each chunk to `consume` (stream 0 is
// standard output, 1 standard error), until the child has exited and its pipes are drained of
// what is in them, or until the grace of the options has passed after its exit. The pipes are
// closed on return either way. Fails only when the system fails us (poll); the child is still
// to be waited for.
Result<ChildWatch> watch_child(
    CapturedChild& child, const std::function<void(int stream, std::string_view bytes)>& consume,
    const WatchOptions& options);

// The process groups of children not yet reaped, which a stop signal must reach. A group is
// only ever signalled while its leader is unreaped, so its id cannot belong to anyone else yet.
class ProcessGroups {
 public:
  // Records the group of a child just started. When a stop signal went out already, the
  // group gets it at once: a child started as the stop came is not missed.
  void add(pid_t group);
  // Forgets a group before its leader is reaped. When a stop signal went out, whatever is left
  // in the group (a helper that ignores the signal) is killed first.
  void remove(pid_t group);
  // Sends `signal` to every recorded group and to every group recorded from now on.
  void signal_all(int signal);
  // The last signal sent to all, 0 while none was.
  int signal_sent() const;
  bool empty() const;
  // Starts a child under the lock, so that a caller of `run_if_empty` sees either no child or
  // one that is recorded. Fails without starting anything once a stop signal went out.
  Result<pid_t> start_recorded(const std::function<Result<pid_t>()>& start);
  // Runs `action` while holding the lock when no group is recorded; gives whether it ran.
  bool run_if_empty(const std::function<void()>& action);

 private:
  mutable std::mutex mutex_;
  std::vector<pid_t> groups_;
  int signal_ = 0;
};

// Waits until the child has exited, leaving it unreaped: its group can still be signalled
// safely until it is waited for.
Result<Done> wait_exited(pid_t pid);

// Waits for the child to end.
Result<ChildExit> wait_child(pid_t pid);
Result<ChildExit> wait_child(CapturedChild& child);

}  // namespace sorvik
