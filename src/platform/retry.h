#pragma once

#include <cerrno>

namespace sorvik {

// Calls `call` until it does not fail with EINTR: the one retry loop of the program, for the
// calls a signal may interrupt (open, read, write, poll, waitpid). Never wrap close in it: after
// EINTR the descriptor is already gone on Linux, and a retry could close another thread's.
template <typename Call>
auto retry_on_eintr(Call&& call) {
  for (;;) {
    const auto result = call();
    if (!(result == -1 && errno == EINTR)) {
      return result;
    }
  }
}

}  // namespace sorvik
