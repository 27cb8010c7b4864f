/*
 * One mutex guards both the groups and the last stop signal, so a group is either in the set when
 * signal_all walks it or meets the stored signal on its way in.
 */
#include "platform/process_groups.h"

#include <signal.h>

namespace sorvik {

void ProcessGroups::add(pid_t group) {
  std::lock_guard<std::mutex> lock(mutex_);
  groups_.insert(group);
  if (signal_ != 0) {
    // A negative pid addresses the whole group: 4321 is signalled as kill(-4321).
    kill(-group, signal_);
  }
}

void ProcessGroups::remove(pid_t group) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An unrecorded group is not killed, as its id may be someone else's by now.
  if (groups_.erase(group) == 0) {
    return;
  }
  if (signal_ != 0) {
    kill(-group, SIGKILL);
  }
}

void ProcessGroups::signal_all(int signal) {
  std::lock_guard<std::mutex> lock(mutex_);
  signal_ = signal;
  for (const pid_t group : groups_) {
    kill(-group, signal);
  }
}

int ProcessGroups::signal_sent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return signal_;
}

bool ProcessGroups::empty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return groups_.empty();
}

Result<pid_t> ProcessGroups::start_recorded(const std::function<Result<pid_t>()>& start) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (signal_ != 0) {
    return Error{"stopped before it was started"};
  }
  Result<pid_t> started = start();
  if (started.ok()) {
    // The pid serves as group id, so `start` must make the child a group leader.
    groups_.insert(started.value());
  }
  return started;
}

bool ProcessGroups::run_if_empty(const std::function<void()>& action) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!groups_.empty()) {
    return false;
  }
  // `action` must not call this object's methods: the mutex is held and not recursive.
  action();
  return true;
}
}  // namespace sorvik
