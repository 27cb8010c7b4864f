#pragma once

// Starting child processes: from an argument vector (never through a shell), with their output
// piped to us or with our own standard streams.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/fd.h"
#include "platform/result.h"

namespace sorvik {

// What a child is started with. arguments[0] is the program.
struct ChildCommand {
  std::vector<std::string> arguments;
  std::string working_directory;  // empty: this process's own
  // The child's whole environment, which must outlive the start; null: this process's
  // environment, inherited unchanged. Pointed to rather than held, so that a run does not copy
  // an environment that is the same for every run.
  const std::vector<std::string>* environment = nullptr;
  // Started as the leader of a process group of its own: a terminal's Ctrl-C then reaches us
  // alone, and a signal we pass on reaches whatever the child started as well.
  bool own_process_group = false;
  // The one logical CPU the child may run on from its first instruction; none: the CPUs of the
  // thread that starts it.
  std::optional<unsigned> cpu = std::nullopt;
};

// A child whose standard output and standard error come to us through pipes. Destroying it
// closes the pipes and reaps the child if nobody waited for it, so that no child outlives the
// code that started it, whatever way that code is left.
struct CapturedChild {
  pid_t pid = -1;         // -1: never started, since its start gate said no
  UniqueFd output;        // read end of the child's standard output
  UniqueFd error_output;  // read end of the child's standard error

  CapturedChild() = default;
  CapturedChild(CapturedChild&& other) noexcept;
  CapturedChild& operator=(CapturedChild&&) = delete;
  ~CapturedChild();
};

// Asked once a child is ready to start, just before it starts: false leaves it unstarted.
using StartGate = std::function<bool()>;

// Starts `command` with standard input from /dev/null and both output streams piped to us. The
// pipes and the spawn's setup are made before `may_start` (when given) is asked, so that a caller
// whose start must wait for something gets the child ready meanwhile; when it says no, the child
// given back has no pid and no pipes. On failure the message is the system's error text,
// "{} (os error {})".
Result<CapturedChild> start_captured(const ChildCommand& command,
                                     const StartGate& may_start = nullptr);

// Starts `command` with our standard streams, finding the program through the PATH of the
// environment it is given (or of this process). Gives the pid.
Result<pid_t> start_inheriting(const ChildCommand& command);

}  // namespace sorvik
