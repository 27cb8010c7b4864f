/*
 * Checks how children are started, by running real ones and reading what they report about
 * themselves: their streams, open descriptors, directory, environment and permitted CPUs. Most
 * tests go through run_captured; those about failed starts, the gate and reaping call
 * start_captured themselves, because they need the result of the start or the lifetime of the
 * child object. The gate test expects this process to have no children left, so each test must
 * have reaped its own.
 */
#include "platform/spawn.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_watch.h"
#include "platform/children.h"
#include "platform/cpus.h"
#include "scratch.h"

namespace sorvik {
namespace {

using test_support::Captured;
using test_support::run_captured;
using test_support::shell;

TEST(StartCaptured, SeparatesTheStreamsAndReportsTheExit) {
  const Captured captured = run_captured(shell("printf out; printf err >&2; exit 5"));
  EXPECT_EQ(captured.out, "out");
  EXPECT_EQ(captured.err, "err");
  EXPECT_EQ(captured.exit.code, 5);
  EXPECT_EQ(run_captured(shell("kill -TERM $$")).exit.code, std::nullopt);
}

TEST(StartCaptured, ChildHoldsNoOtherCopyOfItsPipes) {
  // Each pipe may be open in the child once, as its standard output or error. A further copy
  // (the original descriptors, or our read ends) would be inherited by every later child too.
  const Captured captured =
      run_captured(shell("for f in /proc/$$/fd/*; do echo \"${f##*/} $(readlink $f)\"; done"));
  std::map<std::string, int> copies;
  std::map<int, std::string> links;
  std::istringstream lines(captured.out);
  int fd = 0;
  std::string link;
  // Each line holds a descriptor number and its target, such as "1 pipe:[4711]".
  while (lines >> fd >> link) {
    links[fd] = link;
    ++copies[link];
  }
  ASSERT_EQ(links.count(1), 1u);
  ASSERT_EQ(links.count(2), 1u);
  EXPECT_EQ(links[1].rfind("pipe:", 0), 0u) << links[1];
  EXPECT_EQ(copies[links[1]], 1) << captured.out;
  EXPECT_EQ(copies[links[2]], 1) << captured.out;
  EXPECT_EQ(links[0], "/dev/null");
}

TEST(StartCaptured, RunsInTheGivenDirectoryWithTheGivenEnvironment) {
  ChildCommand command = shell("pwd; echo \"$ONLY\"; env | wc -l");
  command.working_directory = "/usr";
  const std::vector<std::string> environment = {"ONLY=this"};
  command.environment = &environment;
  EXPECT_EQ(run_captured(command).out, "/usr\nthis\n2\n");  // ONLY and the shell's own PWD
}

// What the kernel says the child may run on, as it sees itself.
std::string allowed_list_of(ChildCommand command) {
  return run_captured(command).out;
}

TEST(StartCaptured, AChildGivenACpuRunsOnItAloneAndTheStarterStaysFree) {
  // CPU affinity belongs to a thread, so a thread of its own keeps any change made here away from
  // the other tests. A failed ASSERT leaves just the lambda, and join still runs.
  std::thread([] {
    const Result<std::vector<unsigned>> mine = thread_cpus();
    ASSERT_TRUE(mine.ok()) << mine.error();
    // /proc/self is sed itself here. It shows the CPUs given to the shell, because affinity is
    // inherited across fork and exec.
    const ChildCommand unpinned = shell("sed -n 's/^Cpus_allowed_list:\t//p' /proc/self/status");
    // Without a CPU set, the child must have the same list as the thread that started it.
    EXPECT_EQ(allowed_list_of(unpinned), cpu_list_text(mine.value()) + "\n");
    // The lowest and highest permitted positions of the list; with a single CPU both rounds use
    // the same one.
    for (const unsigned cpu : {mine.value().front(), mine.value().back()}) {
      SCOPED_TRACE(cpu);
      ChildCommand pinned = unpinned;
      pinned.cpu = cpu;
      EXPECT_EQ(allowed_list_of(pinned), std::to_string(cpu) + "\n");
      // Pinning the child must not narrow the starter, or later children would inherit the
      // narrowed set.
      EXPECT_EQ(thread_cpus().value(), mine.value());
    }
    ChildCommand refused = unpinned;
    // A number the machine has no CPU for: the kernel refuses the set, and the start must report
    // that instead of running the child unpinned.
    refused.cpu = kMaxCpuNumber;
    const Result<CapturedChild> child = start_captured(refused);
    ASSERT_FALSE(child.ok());
    EXPECT_EQ(child.error(), "Invalid argument (os error 22)");
    // The failed start must leave the starter's set as it was, too.
    EXPECT_EQ(thread_cpus().value(), mine.value());
  }).join();
}

TEST(StartCaptured, FailsWithTheSystemsText) {
  const test_support::ScratchDir scratch;
  test_support::write_file(scratch / "plain", "#!/bin/sh\n");
  struct Case {
    ChildCommand command;
    std::string error;
  };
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
  for (const bool open : {true, false}) {
    SCOPED_TRACE(open);
    int asked = 0;
    Result<CapturedChild> child = start_captured(shell("exit 0"), [&] {
      ++asked;
      return open;
    });
    ASSERT_TRUE(child.ok()) << child.error();
    EXPECT_EQ(asked, 1);
    // An open gate gives a real pid and two valid pipe ends; a closed one gives none of them,
    // though the result is ok.
    EXPECT_EQ(child.value().pid > 0, open);
    EXPECT_EQ(child.value().output.valid(), open);
    EXPECT_EQ(child.value().error_output.valid(), open);
    if (!open) {
      // No child of ours exists at all, not even one nobody was told of.
      errno = 0;
      EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
      EXPECT_EQ(errno, ECHILD);
    }
  }
}

TEST(CapturedChild, IsReapedWhenNobodyWaited) {
  pid_t pid = -1;
  {
    Result<CapturedChild> child = start_captured(shell("exit 0"));
    ASSERT_TRUE(child.ok());
    pid = child.value().pid;
  }
  errno = 0;
  // ECHILD shows that the child was already reaped when its object went away; a child merely
  // finished would still be found here.
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(StartInheriting, FindsTheProgramThroughThePathItIsGiven) {
  const std::vector<std::string> environment = {"PATH=/nonexistent:/bin:/usr/bin"};
  const Result<pid_t> pid =
      start_inheriting(ChildCommand{{"sh", "-c", "exit 7"}, "/", &environment});
  ASSERT_TRUE(pid.ok()) << pid.error();
  const Result<ChildExit> exit = wait_child(pid.value());
  ASSERT_TRUE(exit.ok());
  EXPECT_EQ(exit.value().code, 7);
  // A pid can be waited for once. After that it is no longer a child of this process.
  EXPECT_FALSE(wait_child(pid.value()).ok());
}

}  // namespace
}  // namespace sorvik
