/*
 * Exercises how an Interruption answers signals before, during and after the runs of a benchmark,
 * and once it has finished. The tests call on_signal directly, as a plain function, so no real
 * signal has to reach the test process. What happened is read back from the Interruption, from the
 * ProcessGroups object it was built with, or from the text it writes to a descriptor. Where a live
 * child is needed, run_recorded starts one and delivers the signal while it is running.
 */
#include "benchmark/interruption.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "platform/child_watch.h"
#include "platform/process_groups.h"
#include "platform/spawn.h"

namespace sorvik {
namespace {

// The line of output shows that the child is running, and exec then puts sleep in the shell's
// place, so one process is left to signal. It sleeps far longer than a test lasts, so it ends by a
// signal. Its own process group keeps the test process out of reach of that signal.
ChildCommand sleeper() {
  ChildCommand command{{"/bin/sh", "-c", "echo ready; exec sleep 1000"}, "", {}};
  command.own_process_group = true;
  return command;
}

// Starts a sleeper in a group recorded in `groups`, runs `act` once it is running, and gives
// how it ended.
ChildExit run_recorded(ProcessGroups& groups, const std::function<void()>& act) {
  Result<CapturedChild> child = start_captured(sleeper());
  EXPECT_TRUE(child.ok());
  if (!child.ok()) {
    return {};
  }
  // Recorded before the watch starts, since `act` runs inside it and signals the groups recorded
  // by then.
  groups.add(child.value().pid);
  bool acted = false;
  const Result<ChildWatch> watched = watch_child(
      child.value(),
      [&](int, std::string_view) {
        // Output can arrive in several pieces; a second call of `act` would count as a second
        // signal, which kills.
        if (!acted) {
          acted = true;
          act();
        }
      },
      WatchOptions{});
  EXPECT_TRUE(watched.ok());
  // Taken out before the child is waited for: after that the system may give the same pid to
  // another process.
  groups.remove(child.value().pid);
  const Result<ChildExit> exit = wait_child(child.value());
  EXPECT_TRUE(exit.ok());
  return exit.ok() ? exit.value() : ChildExit{};
}

TEST(Interruption, TheFirstSignalNamesItAndCountsTheRunsNotStarted) {
  ProcessGroups groups;
  Interruption interruption(groups, 10, -1);
  EXPECT_EQ(interruption.signal(), 0);
  ASSERT_TRUE(interruption.begin_runs());
  interruption.on_signal(SIGHUP);
  interruption.on_signal(SIGINT);
  EXPECT_EQ(interruption.signal(), SIGHUP);
  // The status is 128 plus the number of the first signal: SIGHUP is 1, so 129, whatever came
  // later.
  EXPECT_EQ(interruption.exit_status(), 129);
  EXPECT_EQ(interruption.message(3), "[error] interrupted by SIGHUP: 7 of 10 runs not started\n");
  EXPECT_EQ(interruption.message(10), "[error] interrupted by SIGHUP: 0 of 10 runs not started\n");
}

TEST(Interruption, OnceFinishedLaterSignalsChangeNothing) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  ProcessGroups groups;
  Interruption interruption(groups, 3, pipe_fds[1]);
  ASSERT_TRUE(interruption.begin_runs());
  interruption.on_signal(SIGTERM);
  EXPECT_EQ(interruption.finish(2), 143);
  // Neither ends the process nor signals anything.
  interruption.on_signal(SIGINT);
  interruption.on_signal(SIGINT);
  // The loop below ends when read returns 0, which needs every write end of the pipe closed.
  close(pipe_fds[1]);
  std::string written;
  char buffer[256];
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    written.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_fds[0]);
  EXPECT_EQ(written, "[error] interrupted by SIGTERM: 1 of 3 runs not started\n");
  EXPECT_EQ(groups.signal_sent(), SIGTERM);
}

TEST(Interruption, DuringTheRunsTheSignalGoesToTheGroupsAndASecondOneKills) {
  ProcessGroups groups;
  Interruption interruption(groups, 2, -1);
  ASSERT_TRUE(interruption.begin_runs());
  // The sleeper takes SIGTERM as it comes.
  EXPECT_EQ(run_recorded(groups, [&] { interruption.on_signal(SIGTERM); }).code, std::nullopt);
  EXPECT_EQ(groups.signal_sent(), SIGTERM);
  // The sleeper is gone and its group removed, yet the second signal is still noted as SIGKILL.
  interruption.on_signal(SIGTERM);
  EXPECT_EQ(groups.signal_sent(), SIGKILL);
}

TEST(Interruption, AfterTheRunsASignalOnlyChangesTheStatus) {
  ProcessGroups groups;
  Interruption interruption(groups, 2, -1);
  ASSERT_TRUE(interruption.begin_runs());
  interruption.end_runs(2);
  interruption.on_signal(SIGINT);
  EXPECT_EQ(interruption.signal(), SIGINT);
  EXPECT_EQ(groups.signal_sent(), 0);
}

TEST(Interruption, BeforeTheRunsASignalIsPassedOnToTheBuildAndNoRunStarts) {
  ProcessGroups groups;
  Interruption interruption(groups, 4, -1);
  EXPECT_EQ(run_recorded(groups, [&] { interruption.on_signal(SIGINT); }).code, std::nullopt);
  EXPECT_EQ(groups.signal_sent(), SIGINT);
  // The sleeper stood for the build here; the signal it received is remembered, so the runs are
  // refused.
  EXPECT_FALSE(interruption.begin_runs());
}

TEST(InterruptionDeathTest, BeforeTheRunsWithNothingRunningTheProgramEndsAtOnce) {
  ProcessGroups groups;
  Interruption interruption(groups, 4, STDERR_FILENO);
  // EXPECT_EXIT runs the call in a child process and matches what that child writes to stderr,
  // hence the descriptor given above. SIGTERM is 15, so the status is 143.
  EXPECT_EXIT(interruption.on_signal(SIGTERM), ::testing::ExitedWithCode(143),
              "^\\[error\\] interrupted by SIGTERM: 4 of 4 runs not started\n$");
}

TEST(InterruptionDeathTest, ASecondSignalAfterTheRunsEndsAReportThatCannotBeWritten) {
  ProcessGroups groups;
  Interruption interruption(groups, 5, STDERR_FILENO);
  ASSERT_TRUE(interruption.begin_runs());
  interruption.end_runs(3);
  interruption.on_signal(SIGHUP);
  // The second signal ends the process, but status and message stay those of the first: 128 + 1 =
  // 129, and 5 - 3 = 2 runs not started.
  EXPECT_EXIT(interruption.on_signal(SIGTERM), ::testing::ExitedWithCode(129),
              "^\\[error\\] interrupted by SIGHUP: 2 of 5 runs not started\n$");
}

}  // namespace
}  // namespace sorvik
