#include "platform/signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <ctime>

namespace sorvik {
namespace {

// The benchmark stops its watcher once the report is written; a signal sent while it was being
// written must reach the handler even when the watcher thread had not run since. Sent right
// before stop(), the signal and the wake-up usually arrive together.
TEST(SignalWatcher, HandsOverASignalPendingWhenStopped) {
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigset_t before;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &term, &before), 0);
  for (int round = 0; round < 50; ++round) {
    std::atomic<int> seen{0};
    SignalWatcher watcher([&seen](int signal) { seen = signal; });
    ASSERT_TRUE(watcher.start().ok());
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    watcher.stop();
    EXPECT_EQ(seen.load(), SIGTERM) << "round " << round;
  }
  // A signal the watcher left would end the test process once unblocked.
  const timespec no_wait{};
  while (sigtimedwait(&term, nullptr, &no_wait) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace
}  // namespace sorvik
