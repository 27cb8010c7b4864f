#pragma once

// The process groups of the children we have not reaped yet, so that a stop signal can reach
// each child and whatever it started.

#include <sys/types.h>

#include <functional>
#include <mutex>
#include <unordered_set>

#include "platform/result.h"

namespace sorvik {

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
  // A set, not a list: every run adds and removes its group under the one lock, and with a
  // thousand workers a search through a list would hold every other worker up.
  std::unordered_set<pid_t> groups_;
  int signal_ = 0;
};

}  // namespace sorvik
