/*
 * Runs real shell children through the start, watch and wait calls and checks their output, their
 * exit and what they leave behind; the environment list helpers are tested on plain vectors.
 * run_captured and watch_in_group serve most of the child tests. Both start a child, read it
 * through watch_child and then reap it with wait_child, since a child that fills an unread pipe
 * would block and not reach its exit. One test expects the process to have no children at all, so
 * the others must reap theirs.
 */
#include "platform/child_watch.h"
#include "platform/environment.h"
#include "platform/process_groups.h"
#include "platform/spawn.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <map>
#include <sstream>
#include <thread>

#include "scratch.h"

namespace sorvik {
namespace {

// What a child run to its end gave back: the text of each stream and how it ended. Without a
// start, both texts stay empty.
struct Captured {
  std::string out;
  std::string err;
  ChildExit exit;
};

// Runs `command` with default watch options. It returns a value, so the fatal ASSERT macros, which
// return without one, cannot be used here; EXPECT notes the failure and the explicit checks keep
// value() from being used on an error.
Captured run_captured(const ChildCommand& command) {
  Result<CapturedChild> child = start_captured(command);
  EXPECT_TRUE(child.ok()) << child.error();
  Captured captured;
  if (!child.ok()) {
    return captured;
  }
  // Stream 0 is standard output, and the other one goes to the error text.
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

// The script is a single argument of -c, so the shell does all the parsing of quotes, pipes and
// redirections in it.
ChildCommand shell(const std::string& script) {
  return ChildCommand{{"/bin/sh", "-c", script}, "", {}};
}

TEST(StartCaptured, SeparatesTheStreamsAndReportsTheExit) {
  const Captured captured = run_captured(shell("printf out; printf err >&2; exit 5"));
  EXPECT_EQ(captured.out, "out");
  EXPECT_EQ(captured.err, "err");
  EXPECT_EQ(captured.exit.code, 5);
  // The shell signals itself. A child ended by a signal has an empty code, not a number such as
  // the 143 a shell would report for SIGTERM.
  EXPECT_EQ(run_captured(shell("kill -TERM $$")).exit.code, std::nullopt);
}

TEST(StartCaptured, ChildHoldsNoOtherCopyOfItsPipes) {
  // Each pipe may be open in the child once, as its standard output or error. A further copy
  // (the original descriptors, or our read ends) would be inherited by every later child too.
  const Captured captured =
      run_captured(shell("for f in /proc/$$/fd/*; do echo \"${f##*/} $(readlink $f)\"; done"));
  // The listing is kept two ways: descriptor to target, and target to how many descriptors lead to
  // it. A second descriptor on the pipe behind standard output would show the same target and
  // raise its count from 1 to 2.
  std::map<std::string, int> copies;
  std::map<int, std::string> links;
  std::istringstream lines(captured.out);
  int fd = 0;
  std::string link;
  while (lines >> fd >> link) {
    links[fd] = link;
    ++copies[link];
  }
  ASSERT_EQ(links.count(1), 1u);
  ASSERT_EQ(links.count(2), 1u);
  // Makes sure the count below is about a pipe and not some other kind of target.
  EXPECT_EQ(links[1].rfind("pipe:", 0), 0u) << links[1];
  EXPECT_EQ(copies[links[1]], 1) << captured.out;
  EXPECT_EQ(copies[links[2]], 1) << captured.out;
  // A child that reads its standard input meets end of file at once.
  EXPECT_EQ(links[0], "/dev/null");
}

TEST(StartCaptured, RunsInTheGivenDirectoryWithTheGivenEnvironment) {
  ChildCommand command = shell("pwd; echo \"$ONLY\"; env | wc -l");
  command.working_directory = "/usr";
  const std::vector<std::string> environment = {"ONLY=this"};
  // The command holds a pointer to the vector, so the vector has to live until the child has been
  // started.
  command.environment = &environment;
  EXPECT_EQ(run_captured(command).out, "/usr\nthis\n2\n");  // ONLY and the shell's own PWD
}

TEST(StartCaptured, FailsWithTheSystemsText) {
  const test_support::ScratchDir scratch;
  test_support::write_file(scratch / "plain", "#!/bin/sh\n");
  struct Case {
    ChildCommand command;
    std::string error;
  };
  // The second file exists but lacks execute permission. In the third case the program is there
  // and the missing directory fails, with the same text as a missing program. These failures come
  // back from the start itself, not as an exit code of a child.
  const Case cases[] = {
      {{{"/nonexistent/solver"}, "", {}}, "No such file or directory (os error 2)"},
      {{{scratch / "plain"}, "", {}}, "Permission denied (os error 13)"},
      {{{"/bin/true"}, "/nonexistent", {}}, "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.arguments[0] + " in " + c.command.working_directory);
    const Result<CapturedChild> child = start_captured(c.command);
    ASSERT_FALSE(child.ok());
    EXPECT_EQ(child.error(), c.error);
  }
}

TEST(StartCaptured, AsksItsGateOnceAndStartsNothingWhenItSaysNo) {
  // A closed gate is not an error: the result is still ok, but holds no positive pid and no valid
  // pipe ends. A caller has to look at the pid to tell the two outcomes apart.
  for (const bool open : {true, false}) {
    SCOPED_TRACE(open);
    int asked = 0;
    Result<CapturedChild> child = start_captured(shell("exit 0"), [&] {
      ++asked;
      return open;
    });
    ASSERT_TRUE(child.ok()) << child.error();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(child.value().pid > 0, open);
    EXPECT_EQ(child.value().output.valid(), open);
    EXPECT_EQ(child.value().error_output.valid(), open);
    if (!open) {
      // No child of ours exists at all, not even one nobody was told of.
      errno = 0;
      // The -1 asks about any child of this process, so one left unreaped by an earlier test would
      // fail this as well.
      EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
      EXPECT_EQ(errno, ECHILD);
    }
  }
}

TEST(CapturedChild, IsReapedWhenNobodyWaited) {
  pid_t pid = -1;
  {
    // The object goes out of scope without a wait, so its destruction has to reap the child.
    // Otherwise the waitpid below would return 0 or the pid instead of failing with ECHILD.
    Result<CapturedChild> child = start_captured(shell("exit 0"));
    ASSERT_TRUE(child.ok());
    pid = child.value().pid;
  }
  errno = 0;
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// What watch_in_group gives back: standard output alone, the report of the watch, and how the
// leader of the group ended.
struct Watched {
  std::string out;
  ChildWatch watch;
  ChildExit exit;
};

// Starts `script` leading a group of its own, watches it with `options` and reaps it, after
// killing whatever it left in its group.
Watched watch_in_group(const std::string& script, const WatchOptions& options,
                       ProcessGroups* groups = nullptr) {
  ChildCommand command = shell(script);
  command.own_process_group = true;
  Result<CapturedChild> child = start_captured(command);
  EXPECT_TRUE(child.ok()) << child.error();
  Watched watched;
  if (!child.ok()) {
    return watched;
  }
  // Recorded before the watch begins, so that a stop already sent through `groups` reaches the
  // child here and the watch sees it end.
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
  // Dropped before the reap. Until wait_child runs, the pid cannot be given to another process, so
  // a signal sent through `groups` cannot hit an unrelated group.
  if (groups != nullptr) {
    groups->remove(child.value().pid);
  }
  // A negative pid addresses the whole group. This too must come before the reap, while the number
  // still belongs to our child. The result is ignored, as the group may hold nothing but the ended
  // leader.
  kill(-child.value().pid, SIGKILL);
  const Result<ChildExit> exit = wait_child(child.value());
  EXPECT_TRUE(exit.ok());
  if (exit.ok()) {
    watched.exit = exit.value();
  }
  return watched;
}

TEST(WatchChild, TheTimeLimitSendsSigtermThenSigkillToTheWholeGroup) {
  // The exit can be noticed with a pidfd or without one, and both ways must give the same results.
  for (const bool pidfd : {true, false}) {
    SCOPED_TRACE(pidfd ? "pidfd" : "fallback");
    WatchOptions options;
    options.use_pidfd = pidfd;
    // Long enough for the shell to have set its traps on a loaded machine.
    options.terminate_after = std::chrono::milliseconds(300);
    // Counted from SIGTERM, so SIGKILL comes no earlier than 300 + 200 = 500 ms after the start,
    // which is the bound checked at the end.
    options.kill_delay = std::chrono::milliseconds(200);
    // The shell notes SIGTERM and goes on waiting for its helper, which ignores it.
    const auto started = std::chrono::steady_clock::now();
    // A trapped signal makes the first wait return early, so the second keeps the shell alive
    // until SIGKILL. The helper's ignored SIGTERM stays ignored across exec.
    const Watched watched = watch_in_group(
        "trap 'echo term' TERM; (trap '' TERM; exec sleep 1000) & echo started; wait; wait",
        options);
    EXPECT_EQ(watched.out, "started\nterm\n");
    EXPECT_TRUE(watched.watch.terminated);
    EXPECT_EQ(watched.exit.code, std::nullopt);
    // There is no upper bound, since a loaded machine may take longer.
    EXPECT_GE(watched.watch.exited_at - started, std::chrono::milliseconds(500));
  }
}

TEST(WatchChild, AHelperHoldingThePipesIsGivenOnlyTheGrace) {
  for (const bool pidfd : {true, false}) {
    SCOPED_TRACE(pidfd ? "pidfd" : "fallback");
    WatchOptions options;
    options.use_pidfd = pidfd;
    // The background sleep inherits both pipes, so end of file would not come for 1000 seconds.
    // The watch has to go by the shell's exit and then wait just this long for more output.
    options.holder_grace = std::chrono::milliseconds(50);
    const Watched watched = watch_in_group("sleep 1000 & echo before; exit 4", options);
    EXPECT_EQ(watched.out, "before\n");
    EXPECT_FALSE(watched.watch.terminated);
    // This is the shell's own code; the sleep is killed later by watch_in_group and does not
    // change it.
    EXPECT_EQ(watched.exit.code, 4);
  }
}

TEST(ProcessGroups, AStopReachesRecordedGroupsAndLaterOnesAndStartsNothing) {
  ProcessGroups groups;
  EXPECT_EQ(groups.signal_sent(), 0);
  // Recorded before the signal: it ends with it.
  ChildCommand first = shell("echo ready; exec sleep 1000");
  // The pid recorded below stands for a group, so the child has to lead one.
  first.own_process_group = true;
  Result<CapturedChild> child = start_captured(first);
  ASSERT_TRUE(child.ok());
  groups.add(child.value().pid);
  std::string out;
  const Result<ChildWatch> watch = watch_child(
      child.value(),
      [&](int, std::string_view bytes) {
        out.append(bytes);
        if (out == "ready\n") {
          groups.signal_all(SIGTERM);
        }
      },
      WatchOptions{});
  ASSERT_TRUE(watch.ok());
  groups.remove(child.value().pid);
  const Result<ChildExit> exit = wait_child(child.value());
  ASSERT_TRUE(exit.ok());
  EXPECT_EQ(exit.value().code, std::nullopt);
  EXPECT_EQ(groups.signal_sent(), SIGTERM);
  EXPECT_TRUE(groups.empty());

  // Recorded after it: it gets it at once.
  const Watched later = watch_in_group("echo started; exec sleep 1000", WatchOptions{}, &groups);
  EXPECT_EQ(later.exit.code, std::nullopt);
  EXPECT_FALSE(later.watch.terminated);

  // Nothing starts through the groups any more.
  bool started = false;
  // The lambda must not run, so the pid it would return is a mere placeholder.
  const Result<pid_t> refused = groups.start_recorded([&]() -> Result<pid_t> {
    started = true;
    return pid_t{1};
  });
  EXPECT_FALSE(refused.ok());
  EXPECT_FALSE(started);
  // Both children have been removed by now, so the set is empty although the stop stays in force.
  EXPECT_TRUE(groups.run_if_empty([] {}));
}

TEST(EnvironmentWith, ReplacesOrAddsOneSetting) {
  const std::vector<std::string> given = {"A=1", "GES_THREADS=7", "GES_THREADS_MAX=9", "B="};
  // The name is compared up to its '=', so GES_THREADS_MAX=9 survives. The new setting goes to the
  // end, not to the place of the old one.
  EXPECT_EQ(environment_with(given, "GES_THREADS", "1"),
            (std::vector<std::string>{"A=1", "GES_THREADS_MAX=9", "B=", "GES_THREADS=1"}));
  EXPECT_EQ(environment_with({}, "X", ""), std::vector<std::string>{"X="});
}

TEST(EnvironmentValue, IsTheFirstSettingOfTheName) {
  const std::vector<std::string> given = {"PATHS=x", "PATH=/a", "PATH=/b", "EMPTY="};
  // PATHS=x stands first and must not match, and of the two PATH settings the earlier one wins.
  EXPECT_EQ(environment_value(given, "PATH"), "/a");
  // Set to nothing gives an empty string, while a name that is not set gives nullopt.
  EXPECT_EQ(environment_value(given, "EMPTY"), "");
  EXPECT_EQ(environment_value(given, "PAT"), std::nullopt);
}

TEST(StartInheriting, FindsTheProgramThroughThePathItIsGiven) {
  // The program is named just "sh", so it must be looked up here, and the search must go on past a
  // directory that does not exist.
  const std::vector<std::string> environment = {"PATH=/nonexistent:/bin:/usr/bin"};
  const Result<pid_t> pid =
      start_inheriting(ChildCommand{{"sh", "-c", "exit 7"}, "/", &environment});
  ASSERT_TRUE(pid.ok()) << pid.error();
  const Result<ChildExit> exit = wait_child(pid.value());
  ASSERT_TRUE(exit.ok());
  EXPECT_EQ(exit.value().code, 7);
  // The first wait reaped the child, so a second one for the same pid has to fail.
  EXPECT_FALSE(wait_child(pid.value()).ok());
}

}  // namespace
}  // namespace sorvik
