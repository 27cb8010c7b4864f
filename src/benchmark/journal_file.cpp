#include "benchmark/journal_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os.h"
#include "platform/retry.h"
#include "platform/text.h"

namespace sorvik {

namespace {

// Where locks are not to be had (some network file systems), the journal is still kept: one
// benchmark at a time is the common case, and losing the record would be worse.
bool locks_refused(int errnum) {
  return errnum == ENOLCK || errnum == EOPNOTSUPP;
}

int lock(int fd, int operation) {
  return retry_on_eintr([&] { return ::flock(fd, operation); });
}

// Unlocks when the record is written, whichever way the write went.
class LockGuard {
 public:
  explicit LockGuard(int fd) : fd_(fd) {}
  ~LockGuard() {
    if (fd_ >= 0) {
      lock(fd_, LOCK_UN);
    }
  }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  int fd_;
};

// Whether the file's last byte is something other than a line break: then a writer died in
// the middle of its line, and the next record must not be glued to that fragment.
Result<bool> ends_mid_line(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return Error{os_error_text(errno)};
  }
  if (!S_ISREG(status.st_mode) || status.st_size == 0) {
    return false;
  }
  char last = '\n';
  const ssize_t got = retry_on_eintr([&] { return ::pread(fd, &last, 1, status.st_size - 1); });
  if (got < 0) {
    return Error{os_error_text(errno)};
  }
  return got == 1 && last != '\n';
}

}  // namespace

Result<JournalFile> JournalFile::open(const std::string& path, std::vector<std::string>& warnings) {
  // O_RDWR rather than O_WRONLY: the last byte is read back to repair a torn line.
  UniqueFd fd(retry_on_eintr(
      [&] { return ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666); }));
  if (!fd.valid() && (errno == EACCES || errno == EPERM)) {
    // A journal we may append to but not read (a shared log, say) is still usable; only the
    // repair of a torn last line is lost.
    fd = UniqueFd(retry_on_eintr(
        [&] { return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666); }));
  }
  const auto open_error = [&](int errnum) {
    return Error{"failed to open journal " + utf8_lossy(path) + ": " + os_error_text(errnum)};
  };
  if (!fd.valid()) {
    return open_error(errno);
  }
  bool locking = true;
  if (lock(fd.get(), LOCK_EX) != 0) {
    const int errnum = errno;
    if (!locks_refused(errnum)) {
      return open_error(errnum);
    }
    warnings.push_back("[warning] journal " + utf8_lossy(path) +
                       ": the file system refuses locks (" + os_error_text(errnum) +
                       "); records are written without one");
    locking = false;
  } else {
    lock(fd.get(), LOCK_UN);
  }
  return JournalFile(path, std::move(fd), locking);
}

Result<Done> JournalFile::append(std::string_view line) {
  if (!locking_) {
    return append_locked(line);
  }
  if (lock(fd_.get(), LOCK_EX) != 0) {
    return write_error(errno);
  }
  const LockGuard unlock(fd_.get());
  return append_locked(line);
}

Result<Done> JournalFile::append_locked(std::string_view line) {
  const Result<bool> torn = ends_mid_line(fd_.get());
  // A file we cannot read back (EBADF on a write-only descriptor) is taken as whole.
  std::string repaired;
  if (torn.ok() && torn.value()) {
    repaired.reserve(line.size() + 1);
    repaired.append("\n").append(line);
    line = repaired;
  }
  // One write for the whole line; a short one (a nearly full disk) goes on with the rest while
  // the lock is still held, so that no other writer gets in between.
  while (!line.empty()) {
    const ssize_t written =
        retry_on_eintr([&] { return ::write(fd_.get(), line.data(), line.size()); });
    if (written < 0) {
      return write_error(errno);
    }
    if (written == 0) {
      return write_error(ENOSPC);
    }
    line.remove_prefix(static_cast<std::size_t>(written));
  }
  return Done{};
}

Result<Done> JournalFile::sync_if_due(double interval_s) {
  if (since_sync_.seconds() < interval_s) {
    return Done{};
  }
  return sync();
}

Result<Done> JournalFile::sync() {
  since_sync_ = Stopwatch();
  // fsync is not restartable after EINTR on every system, but Linux restarts it; a device that
  // cannot be synced (EINVAL: a pipe, /dev/full) holds nothing to lose.
  if (retry_on_eintr([&] { return ::fsync(fd_.get()); }) != 0 && errno != EINVAL) {
    return write_error(errno);
  }
  return Done{};
}

Error JournalFile::write_error(int errnum) const {
  return Error{"failed to write journal " + utf8_lossy(path_) + ": " + os_error_text(errnum)};
}

}  // namespace sorvik
