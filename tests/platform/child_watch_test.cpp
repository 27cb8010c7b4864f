#include "platform/child_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/children.h"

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

// The CPU time and peak memory of a child, its own and those of the children it waited for,
// however it was watched: the rusage comes with reaping, the one moment the kernel gives it.
TEST(WaitChild, GivesWhatTheChildAndItsWaitedForDescendantsUsed) {
  // Python burns CPU until its own clock says so, whatever the load of the machine.
  const std::string burn = "python3 -c 'import time\nwhile time.process_time() < 0.5: pass'";
  const std::string touch = "python3 -c 'b = bytes([1]) * (100 << 20)'";
  const struct {
    std::string script;
    std::optional<double> cpu_s;  // at least, and at most 0.2 s more
    std::uint64_t rss_kib;        // at least
  } cases[] = {
      {"exec " + burn, 0.5, 0},
      {burn + "; echo waited", 0.5, 0},
      // Faulting the pages in costs CPU time of its own, which is no business of this test.
      {"exec " + touch, std::nullopt, 100 << 10},
      {touch + "; echo waited", std::nullopt, 100 << 10},
  };
  for (const bool pidfd : {true, false}) {
    for (const auto& [script, cpu_s, rss_kib] : cases) {
      SCOPED_TRACE(script + (pidfd ? ", pidfd" : ", fallback"));
      WatchOptions options;
      options.use_pidfd = pidfd;
      const Watched watched = watch_in_group(script, options);
      ASSERT_TRUE(watched.exit.usage.has_value());
      const ChildUsage& usage = *watched.exit.usage;
      if (cpu_s) {
        EXPECT_GE(usage.user_s + usage.system_s, *cpu_s);
        EXPECT_LE(usage.user_s + usage.system_s, *cpu_s + 0.2);
      }
      EXPECT_GE(usage.max_rss_kib, rss_kib);
      EXPECT_EQ(watched.exit.code, 0);
    }
  }
}

}  // namespace
}  // namespace sorvik
