#include "platform/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <stdexcept>

#include "platform/os.h"

namespace sorvik {

namespace {

// Closes on every return path; close is never retried, since on Linux the descriptor is gone
// even when close reports EINTR.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }

 private:
  int fd_;
};

int open_for_reading(const std::string& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

Result<std::string> read_whole_file(const std::string& path) {
  const FileDescriptor file(open_for_reading(path));
  if (file.get() < 0) {
    return Error{os_error_text(errno)};
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count > 0) {
      // A file larger than memory (or an endless device) is a read error, not a crash.
      try {
        content.append(buffer, static_cast<std::size_t>(count));
      } catch (const std::bad_alloc&) {
        return Error{os_error_text(ENOMEM)};
      } catch (const std::length_error&) {
        return Error{os_error_text(ENOMEM)};
      }
    } else if (count == 0) {
      return content;
    } else if (errno != EINTR) {
      return Error{os_error_text(errno)};
    }
  }
}

}  // namespace sorvik
