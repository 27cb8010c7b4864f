#include "platform/output.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/os.h"
#include "platform/retry.h"

namespace sorvik {

namespace {

// What one write hands over at most. Once poll says a pipe is writable, a slot of its ring is
// free, and a slot takes PIPE_BUF bytes at once; a larger write could wait for the reader again.
constexpr std::size_t kPiece = PIPE_BUF;

std::int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The kind of file `fd` is (S_IFREG, S_IFSOCK, ...); 0 when fstat cannot tell.
mode_t file_type(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 ? status.st_mode & S_IFMT : 0;
}

// The milliseconds poll must wait to cover `ns`, rounded up so that it never wakes before.
int poll_timeout(std::int64_t ns) {
  const std::int64_t ms = (std::max<std::int64_t>(ns, 0) + 999'999) / 1'000'000;
  return static_cast<int>(std::min<std::int64_t>(ms, std::numeric_limits<int>::max()));
}

}  // namespace

FdStreamBuf::FdStreamBuf(int fd) : fd_(fd) {
  const mode_t type = file_type(fd);
  socket_ = type == S_IFSOCK;
  regular_ = type == S_IFREG;
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

FdStreamBuf::~FdStreamBuf() {
  drain();
}

Result<Done> FdStreamBuf::prepare_giving_up() {
  wake_ = UniqueFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake_.valid()) {
    return Error{"failed to watch for signals: " + os_error_text(errno)};
  }
  // A terminal may be writable to poll and still make a write wait in the middle (its room is
  // less than the piece), and no flag of its own makes one write non-blocking. O_NONBLOCK on fd_
  // would be seen by every process sharing the terminal, and stay behind if we were killed; a
  // description of our own is seen by nobody else. Should the terminal not open again, writes
  // go on through fd_, where one may still wait in the middle.
  char name[PATH_MAX];
  if (isatty(fd_) == 1 && ttyname_r(fd_, name, sizeof name) == 0) {
    terminal_ = UniqueFd(
        retry_on_eintr([&] { return open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); }));
  }
  return Done{};
}

void FdStreamBuf::give_up_after(std::chrono::milliseconds idle) {
  if (giving_up_.exchange(true)) {
    return;
  }
  idle_ns_.store(std::chrono::duration_cast<std::chrono::nanoseconds>(idle).count(),
                 std::memory_order_relaxed);
  // Never 0, which means "not yet". Stored last and released: a writer that sees it sees the
  // idle time as well.
  give_up_from_ns_.store(std::max<std::int64_t>(steady_ns(), 1), std::memory_order_release);
  if (wake_.valid()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored =
        retry_on_eintr([&] { return ::write(wake_.get(), &one, sizeof one); });
  }
}

bool FdStreamBuf::wait_for_room() {
  const int fd = terminal_.valid() ? terminal_.get() : fd_;
  // poll would pass over a negative descriptor and wait for ever; the write names the error.
  if (fd < 0) {
    return true;
  }
  for (;;) {
    const std::int64_t from = give_up_from_ns_.load(std::memory_order_acquire);
    std::int64_t left = 0;
    int timeout = -1;
    if (from != 0) {
      const std::int64_t idle = idle_ns_.load(std::memory_order_relaxed);
      left = std::max(from, last_progress_ns_) + idle - steady_ns();
      timeout = poll_timeout(left);
    }
    // The wake-up stays readable once it has come, so it is watched only until then.
    std::array<pollfd, 2> polled = {pollfd{fd, POLLOUT, 0}, pollfd{wake_.get(), POLLIN, 0}};
    const nfds_t watched = from == 0 && wake_.valid() ? 2 : 1;
    if (retry_on_eintr([&] { return poll(polled.data(), watched, timeout); }) < 0) {
      error_ = errno;
      return false;
    }
    // Writable, or an error or hang-up, which the write then names.
    if (polled[0].revents != 0) {
      return true;
    }
    if (from != 0 && left <= 0) {
      gave_up_ = true;
      return false;
    }
  }
}

ssize_t FdStreamBuf::write_some(const char* data, std::size_t count) {
  if (terminal_.valid()) {
    return ::write(terminal_.get(), data, count);
  }
  // A socket may have room for less than a piece; this one send never waits for the rest.
  if (socket_) {
    return ::send(fd_, data, count, MSG_DONTWAIT);
  }
  return ::write(fd_, data, count);
}

bool FdStreamBuf::write_to_file(const char* data, std::size_t count) {
  while (count > 0 && error_ == 0) {
    const ssize_t written = retry_on_eintr([&] { return ::write(fd_, data, count); });
    if (written < 0) {
      error_ = errno;
      break;
    }
    data += written;
    count -= static_cast<std::size_t>(written);
  }
  return error_ == 0;
}

bool FdStreamBuf::write_all(const char* data, std::size_t count) {
  if (regular_) {
    return write_to_file(data, count);
  }
  while (count > 0 && error_ == 0 && !gave_up_) {
    if (!wait_for_room()) {
      break;
    }
    const std::size_t piece = std::min(count, kPiece);
    const ssize_t written = retry_on_eintr([&] { return write_some(data, piece); });
    if (written < 0) {
      // Taken by another writer since poll, or a launcher left the descriptor non-blocking:
      // not an error, only no room yet.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        continue;
      }
      error_ = errno;
      break;
    }
    last_progress_ns_ = steady_ns();
    data += written;
    count -= static_cast<std::size_t>(written);
  }
  return error_ == 0 && !gave_up_;
}

bool FdStreamBuf::drain() {
  const auto pending = static_cast<std::size_t>(pptr() - pbase());
  // Only the pointers are reset, so the bytes are still there for write_all. If that fails, they
  // are dropped.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return write_all(buffer_.data(), pending);
}

FdStreamBuf::int_type FdStreamBuf::overflow(int_type ch) {
  if (!drain()) {
    return traits_type::eof();
  }
  // End of file as `ch` asks for a drain alone, with no character to store.
  if (!traits_type::eq_int_type(ch, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
  }
  return traits_type::not_eof(ch);
}

std::streamsize FdStreamBuf::xsputn(const char* data, std::streamsize count) {
  const auto size = static_cast<std::size_t>(count);
  // With 100 bytes free, a 100-byte text is copied, while 300 bytes cause a drain and a direct
  // write.
  if (size <= static_cast<std::size_t>(epptr() - pptr())) {
    std::char_traits<char>::copy(pptr(), data, size);
    pbump(static_cast<int>(size));
    return count;
  }
  // Larger than what is left of the buffer: send what is buffered, then the text itself.
  if (!drain() || !write_all(data, size)) {
    return 0;
  }
  return count;
}

int FdStreamBuf::sync() {
  return drain() ? 0 : -1;
}

}  // namespace sorvik
