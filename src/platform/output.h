#pragma once

#include <array>
#include <cstddef>
#include <streambuf>

namespace sorvik {

// A stream buffer over a file descriptor that remembers the first failed write. std::cout only
// says that something went wrong; the driver must name the system error ("Broken pipe") and
// stop starting solvers as soon as its output is gone.
class FdStreamBuf : public std::streambuf {
 public:
  explicit FdStreamBuf(int fd);
  ~FdStreamBuf() override;
  FdStreamBuf(const FdStreamBuf&) = delete;
  FdStreamBuf& operator=(const FdStreamBuf&) = delete;

  // errno of the first failed write, 0 while every write succeeded.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* data, std::streamsize count) override;
  int sync() override;

 private:
  bool write_all(const char* data, std::size_t count);
  bool drain();

  int fd_;
  int error_ = 0;
  std::array<char, 8192> buffer_;
};

}  // namespace sorvik
