#pragma once

// Child processes: started from an argument vector (never through a shell), their output read
// through pipes, their end waited for.

#include <sys/types.h>

#include <functional>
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

// Reads both pipes of `child` until both have ended, handing each chunk to `consume` as it
// arrives (stream 0 is standard output, 1 standard error). Both are drained at once, so a child
// never blocks on a full pipe. Fails only when waiting for the pipes fails; the pipes are
// closed either way.
Result<Done> drain_output(CapturedChild& child,
                          const std::function<void(int stream, std::string_view bytes)>& consume);

// Waits for the child to end.
Result<ChildExit> wait_child(pid_t pid);
Result<ChildExit> wait_child(CapturedChild& child);

}  // namespace sorvik
