/*
 * Sends output through one stream to a temporary beside the target or to a borrowed descriptor. An
 * empty temporary_ marks the borrowed case, and commit, the destructor and the error text branch
 * on it. The target path changes only when commit succeeds.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/os.h"
#include "platform/retry.h"

namespace sorvik {

AtomicFile::AtomicFile(int fd) : buffer_(fd), out_(&buffer_) {}

// Members initialise in declaration order, so owned_ already holds the descriptor when buffer_
// asks for it.
AtomicFile::AtomicFile(UniqueFd fd, std::string path, std::string temporary)
    : owned_(std::move(fd)),
      buffer_(owned_.get()),
      out_(&buffer_),
      path_(std::move(path)),
      temporary_(std::move(temporary)) {}

Result<std::unique_ptr<AtomicFile>> AtomicFile::create(const std::string& path) {
  // The process id keeps two reports writing the same path from sharing a temporary.
  const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
  // O_TRUNC empties a leftover from an earlier process with the same id.
  UniqueFd fd(retry_on_eintr(
      [&] { return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }));
  if (!fd.valid()) {
    return Error{"failed to create " + path + ": " + os_error_text(errno)};
  }
  return std::unique_ptr<AtomicFile>(new AtomicFile(std::move(fd), path, temporary));
}

AtomicFile::~AtomicFile() {
  // Still false after a failed flush or rename, so that temporary goes too.
  if (!temporary_.empty() && !committed_) {
    ::unlink(temporary_.c_str());
  }
}

Result<Done> AtomicFile::commit() {
  out_.flush();
  // Checked before the rename, so a failed write leaves the old file in place.
  if (buffer_.error() != 0) {
    return failure(buffer_.error());
  }
  if (temporary_.empty()) {
    return Done{};
  }
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
    return failure(errno);
  }
  committed_ = true;
  return Done{};
}

Error AtomicFile::failure(int errnum) const {
  const std::string target = temporary_.empty() ? "to standard output" : path_;
  return Error{"failed to write " + target + ": " + os_error_text(errnum)};
}

}  // namespace sorvik
