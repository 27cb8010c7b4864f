/*
 * Collects stream output in a fixed buffer and writes it to the descriptor when the buffer fills,
 * on a flush or at destruction. Everything goes through write_all, whose stored error stops all
 * later writes.
 */
#include "platform/output.h"

#include <unistd.h>
#include <cerrno>

#include "platform/retry.h"

namespace sorvik {

FdStreamBuf::FdStreamBuf(int fd) : fd_(fd) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

FdStreamBuf::~FdStreamBuf() {
  drain();
}

bool FdStreamBuf::write_all(const char* data, std::size_t count) {
  while (count > 0 && error_ == 0) {
    const ssize_t written = retry_on_eintr([&] { return ::write(fd_, data, count); });
    if (written < 0) {
      error_ = errno;
      break;
    }
    // A write may accept only part of the data; the rest is sent in the next round.
    data += written;
    count -= static_cast<std::size_t>(written);
  }
  return error_ == 0;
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
