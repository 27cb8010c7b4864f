#include "platform/child_watch.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <map>
#include <sstream>
#include <thread>

#include "platform/children.h"
#include "platform/spawn.h"
#include "scratch.h"

namespace sorvik {
namespace {

using test_support::watch_in_group;
using test_support::Watched;

TEST(WatchChild, TheTimeLimitSendsSigtermThenSigkillToTheWholeGroup) {
  for (const bool pidfd : {true, false}) {
    SCOPED_TRACE(pidfd ? "pidfd" : "fallback");
    WatchOptions options;
    options.use_pidfd = pidfd;
    // Long enough for the shell to have set its traps on a loaded machine.
    options.terminate_after = std::chrono::milliseconds(300);
    options.kill_delay = std::chrono::milliseconds(200);
    // The shell notes SIGTERM and goes on waiting for its helper, which ignores it.
    const auto started = std::chrono::steady_clock::now();
    const Watched watched = watch_in_group(
        "trap 'echo term' TERM; (trap '' TERM; exec sleep 1000) & echo started; wait; wait",
        options);
    EXPECT_EQ(watched.out, "started\nterm\n");
    EXPECT_TRUE(watched.watch.terminated);
    EXPECT_EQ(watched.exit.code, std::nullopt);
    EXPECT_GE(watched.watch.exited_at - started, std::chrono::milliseconds(500));
  }
}

TEST(WatchChild, AHelperHoldingThePipesIsGivenOnlyTheGrace) {
  for (const bool pidfd : {true, false}) {
    SCOPED_TRACE(pidfd ? "pidfd" : "fallback");
    WatchOptions options;
    options.use_pidfd = pidfd;
    options.holder_grace = std::chrono::milliseconds(50);
    const Watched watched = watch_in_group("sleep 1000 & echo before; exit 4", options);
    EXPECT_EQ(watched.out, "before\n");
    EXPECT_FALSE(watched.watch.terminated);
    EXPECT_EQ(watched.exit.code, 4);
  }
}

}  // namespace
}  // namespace sorvik
