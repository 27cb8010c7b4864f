#include "platform/os.h"

#include <string.h>
#include <unistd.h>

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

}  // namespace sorvik
