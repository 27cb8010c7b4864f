#include "platform/os.h"

#include <limits.h>
#include <sched.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <limits>
#include <system_error>

namespace sorvik {

std::string os_error_text(int errnum) {
  // The GNU strerror_r may return a static string instead of filling the buffer; it is
  // thread-safe either way, unlike strerror, and workers report errors concurrently.
  char buffer[256];
  const char* description = strerror_r(errnum, buffer, sizeof buffer);
  return std::string(description) + " (os error " + std::to_string(errnum) + ")";
}

Error os_error(int errnum) {
  return Error{os_error_text(errnum)};
}

std::string thread_start_error(const std::exception& error) {
  const auto* system = dynamic_cast<const std::system_error*>(&error);
  if (system != nullptr && (system->code().category() == std::generic_category() ||
                            system->code().category() == std::system_category())) {
    return "failed to spawn thread: " + os_error_text(system->code().value());
  }
  return std::string("failed to spawn thread: ") + error.what();
}

std::uint64_t online_processors() {
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<std::uint64_t>(count) : 0;
}

std::string host_name() {
  char name[HOST_NAME_MAX + 1] = {};
  // A name that does not fit may come back unterminated; the last byte stays zero.
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
    return "unknown";
  }
  return name;
}

std::string utc_timestamp(std::chrono::system_clock::time_point time) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  // Floored, so that a time before 1970 still splits into a second and 0..999 ms.
  const auto since_epoch = std::chrono::floor<milliseconds>(time.time_since_epoch()).count();
  const auto millis = ((since_epoch % 1000) + 1000) % 1000;
  const time_t seconds = static_cast<time_t>((since_epoch - millis) / 1000);
  struct tm utc {};
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(millis));
  return text;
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

bool use_own_descriptor_table() {
#ifdef SORVIK_THREAD_SANITIZER
  // ThreadSanitizer keeps one record per descriptor number for the whole process, so two
  // threads' own descriptors of the same number would look to it like one descriptor raced on.
  // Under it, threads keep sharing the table, which changes nothing but the cost of a start.
  return false;
#else
  return unshare(CLONE_FILES) == 0;
#endif
}

}  // namespace sorvik
