#pragma once

// Children for the tests of the process primitives: a shell script started, watched and reaped,
// with what it wrote.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <string_view>

#include "platform/child_watch.h"
#include "platform/process_groups.h"
#include "platform/spawn.h"

namespace sorvik::test_support {

struct Captured {
  std::string out;
  std::string err;
  ChildExit exit;
};

inline Captured run_captured(const ChildCommand& command) {
  Result<CapturedChild> child = start_captured(command);
  EXPECT_TRUE(child.ok()) << child.error();
  Captured captured;
  if (!child.ok()) {
    return captured;
  }
  const Result<ChildWatch> watched = watch_child(
      child.value(),
      [&](int stream, std::string_view bytes) {
        (stream == 0 ? captured.out : captured.err).append(bytes);
      },
      WatchOptions{});
  EXPECT_TRUE(watched.ok());
  const Result<ChildExit> exit = wait_child(child.value());
  EXPECT_TRUE(exit.ok());
  if (exit.ok()) {
    captured.exit = exit.value();
  }
  return captured;
}

inline ChildCommand shell(const std::string& script) {
  return ChildCommand{{"/bin/sh", "-c", script}, "", {}};
}

struct Watched {
  std::string out;
  ChildWatch watch;
  ChildExit exit;
};

// Starts `script` leading a group of its own, watches it with `options` and reaps it, after
// killing whatever it left in its group.
inline Watched watch_in_group(const std::string& script, const WatchOptions& options,
                              ProcessGroups* groups = nullptr) {
  ChildCommand command = shell(script);
  command.own_process_group = true;
  Result<CapturedChild> child = start_captured(command);
  EXPECT_TRUE(child.ok()) << child.error();
  Watched watched;
  if (!child.ok()) {
    return watched;
  }
  if (groups != nullptr) {
    groups->add(child.value().pid);
  }
  const Result<ChildWatch> watch = watch_child(
      child.value(),
      [&](int stream, std::string_view bytes) {
        if (stream == 0) {
          watched.out.append(bytes);
        }
      },
      options);
  EXPECT_TRUE(watch.ok());
  if (watch.ok()) {
    watched.watch = watch.value();
  }
  if (groups != nullptr) {
    groups->remove(child.value().pid);
  }
  kill(-child.value().pid, SIGKILL);
  const Result<ChildExit> exit = wait_child(child.value());
  EXPECT_TRUE(exit.ok());
  if (exit.ok()) {
    watched.exit = exit.value();
  }
  return watched;
}

}  // namespace sorvik::test_support
