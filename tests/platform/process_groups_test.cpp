/*
 * Follows one ProcessGroups object through a stop, using real shell children. A group recorded
 * beforehand gets the signal from signal_all, one recorded afterwards gets it on being added, and
 * start_recorded then refuses without calling its starter. The steps share that one object, so
 * their order is part of the test.
 */
#include "platform/process_groups.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <string_view>

#include "platform/child_watch.h"
#include "platform/children.h"
#include "platform/spawn.h"

namespace sorvik {
namespace {

using test_support::shell;
using test_support::watch_in_group;
using test_support::Watched;

TEST(ProcessGroups, AStopReachesRecordedGroupsAndLaterOnesAndStartsNothing) {
  ProcessGroups groups;
  EXPECT_EQ(groups.signal_sent(), 0);
  // Recorded before the signal: it ends with it.
  ChildCommand first = shell("echo ready; exec sleep 1000");
  first.own_process_group = true;
  Result<CapturedChild> child = start_captured(first);
  ASSERT_TRUE(child.ok());
  groups.add(child.value().pid);
  std::string out;
  const Result<ChildWatch> watch = watch_child(
      child.value(),
      [&](int, std::string_view bytes) {
        out.append(bytes);
        // Output may come in pieces, so all of it so far is compared. The full line shows that the
        // shell is running when the signal goes out.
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
  // The signal came through the groups, so the watch does not report it as its own.
  EXPECT_FALSE(later.watch.terminated);

  // Nothing starts through the groups any more.
  bool started = false;
  const Result<pid_t> refused = groups.start_recorded([&]() -> Result<pid_t> {
    started = true;
    return pid_t{1};
  });
  EXPECT_FALSE(refused.ok());
  EXPECT_FALSE(started);
  EXPECT_TRUE(groups.run_if_empty([] {}));
}

}  // namespace
}  // namespace sorvik
