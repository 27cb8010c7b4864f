#include "platform/os.h"

#include <limits.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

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

}  // namespace sorvik
