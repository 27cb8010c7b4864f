#pragma once

// Watching a child we started: its two output pipes read as data arrives, its exit, an optional
// time limit, and reaping it.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/result.h"
#include "platform/spawn.h"

namespace sorvik {

// What the kernel accounted to a child by the time it was reaped: its own use and that of the
// descendants it waited for.
struct ChildUsage {
  double user_s = 0.0;
  double system_s = 0.0;
  // Peak resident memory of the child, or of its largest descendant it waited for.
  std::uint64_t max_rss_kib = 0;
};

// How a child ended: its exit code when it exited normally, none otherwise (a signal).
struct ChildExit {
  std::optional<int> code;
  // Taken as it was reaped, the one moment the kernel gives it.
  std::optional<ChildUsage> usage = std::nullopt;
};

// How a captured child is watched while its pipes are read.
struct WatchOptions {
  // The child's exit is seen through a pidfd in the poll set. False forces the fallback for
  // kernels without pidfd_open (before 5.3): a check at short intervals, without reaping.
  bool use_pidfd = true;
  // How long pipes still held by another process (a background helper the child started) are
  // read after the child itself has exited.
  std::chrono::milliseconds holder_grace{500};
  // When set, a child still running this long after the watch began gets SIGTERM on its
  // process group, and SIGKILL `kill_delay` later. The child must lead a group of its own.
  std::optional<std::chrono::milliseconds> terminate_after;
  std::chrono::milliseconds kill_delay{5000};
};

// What the watch saw. The child is not reaped yet, so its pid and group stay ours.
struct ChildWatch {
  std::chrono::steady_clock::time_point exited_at;  // when its exit was seen
  bool terminated = false;                          // the time limit of the options was hit
};

// Reads both pipes of `child` as data arrives, handing each chunk to `consume` (stream 0 is
// standard output, 1 standard error), until the child has exited and its pipes are drained of
// what is in them, or until the grace of the options has passed after its exit. The pipes are
// closed on return either way. Fails only when the system fails us (poll); the child is still
// to be waited for.
Result<ChildWatch> watch_child(
    CapturedChild& child, const std::function<void(int stream, std::string_view bytes)>& consume,
    const WatchOptions& options);

// Waits until the child has exited, leaving it unreaped: its group can still be signalled
// safely until it is waited for.
Result<Done> wait_exited(pid_t pid);

// Waits for the child to end and reaps it, with what it used.
Result<ChildExit> wait_child(pid_t pid);
Result<ChildExit> wait_child(CapturedChild& child);

}  // namespace sorvik
