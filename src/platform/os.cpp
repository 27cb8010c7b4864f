#include "platform/os.h"

#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <limits>

namespace sorvik {

std::string os_error_text(int errnum) {
  // The GNU strerror_r may return a static string instead of filling the buffer; it is
  // thread-safe either way, unlike strerror, and workers report errors concurrently.
  char buffer[256];
  const char* description = strerror_r(errnum, buffer, sizeof buffer);
  return std::string(description) + " (os error " + std::to_string(errnum) + ")";
}

std::uint64_t online_processors() {
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<std::uint64_t>(count) : 0;
}

namespace {

std::uint64_t soft_limit(const rlimit& limit) {
  return limit.rlim_cur == RLIM_INFINITY ? std::numeric_limits<std::uint64_t>::max()
                                         : static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace

std::uint64_t raise_open_file_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  if (limit.rlim_cur != limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    // Where the hard limit is above what the kernel allows (nr_open), the old one stays.
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
      limit = raised;
    }
  }
  return soft_limit(limit);
}

std::uint64_t open_file_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return soft_limit(limit);
}

}  // namespace sorvik
