#include "benchmark/solver_binary.h"

#include <optional>

#include "platform/child_watch.h"
#include "platform/fs.h"
#include "platform/process_groups.h"
#include "platform/spawn.h"
#include "platform/text.h"

namespace sorvik {

namespace {

// "cargo build --release" in the project root, with our own standard streams, so that its
// output reaches the user directly.
Result<Done> build_release(const std::string& project_root,
                           const std::vector<std::string>& environment, ProcessGroups* groups) {
  const ChildCommand command{{"cargo", "build", "--release"}, project_root, &environment, true};
  const auto start = [&command] { return start_inheriting(command); };
  const Result<pid_t> started =
      groups != nullptr ? groups->start_recorded(start) : start_inheriting(command);
  if (!started.ok()) {
    return Error{"failed to start cargo build --release: " + started.error()};
  }
  if (groups != nullptr) {
    // The group is forgotten before the build is reaped, after which its id may be reused.
    const Result<Done> exited = wait_exited(started.value());
    groups->remove(started.value());
    if (!exited.ok()) {
      wait_child(started.value());
      return Error{"failed to wait for cargo build --release: " + exited.error()};
    }
  }
  const Result<ChildExit> ended = wait_child(started.value());
  if (!ended.ok()) {
    return Error{"failed to wait for cargo build --release: " + ended.error()};
  }
  if (ended.value().code != 0) {
    return Error{"cargo build --release failed"};
  }
  return Done{};
}

}  // namespace

Result<Done> prepare_solver(const std::string& solver_path, const std::string& project_root,
                            bool release, const std::vector<std::string>& environment,
                            std::ostream& out, ProcessGroups* groups) {
  if (path_exists(solver_path)) {
    return Done{};
  }
  if (!release) {
    return Error{"Binary '" + utf8_lossy(solver_path) +
                 "' does not exist. Build it first or pass --release."};
  }
  // Flushed first: the build writes to the same terminal, and its lines must follow ours.
  out << "[build] cargo build --release\n" << std::flush;
  // Not checked again: a build that leaves no executable shows up as runs that fail to start.
  return build_release(project_root, environment, groups);
}

}  // namespace sorvik
