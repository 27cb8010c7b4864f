#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <streambuf>

#include "platform/fd.h"
#include "platform/result.h"

namespace sorvik {

// A stream buffer over a file descriptor that remembers the first failed write. std::cout only
// says that something went wrong; the driver must name the system error ("Broken pipe") and
// stop starting solvers as soon as its output is gone.
//
// It waits for the reader in poll, never inside write, and each write hands over no more than
// the descriptor takes without waiting: a write blocked on a reader that stopped reading could
// not be told to give up, not even by a stop signal, since the program takes those on a thread
// of its own. A regular file has no reader to wait for: it takes each text whole, in as few
// writes as the system allows, without a poll, and is never given up on.
class FdStreamBuf : public std::streambuf {
 public:
  explicit FdStreamBuf(int fd);
  ~FdStreamBuf() override;
  FdStreamBuf(const FdStreamBuf&) = delete;
  FdStreamBuf& operator=(const FdStreamBuf&) = delete;

  // Lets give_up_after reach a write that is already waiting for the reader. Called before any
  // other thread may call give_up_after. Fails with "failed to watch for signals: {reason}", as
  // SignalWatcher::start does: a stop signal is what the program would give up on.
  Result<Done> prepare_giving_up();
  // From any thread; only the first call counts. From then on a write waits for the reader only
  // until it has taken nothing for `idle`, counted from this call at the earliest; that write
  // and every later one then fail without writing.
  void give_up_after(std::chrono::milliseconds idle);

  // errno of the first failed write, 0 while every write succeeded or once writing gave up.
  int error() const { return error_; }
  // True once a write gave up on the reader.
  bool gave_up() const { return gave_up_; }

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* data, std::streamsize count) override;
  int sync() override;

 private:
  bool write_all(const char* data, std::size_t count);
  // The plain loop for a regular file: a poll there would say "writable" every time, and
  // pieces of PIPE_BUF would cost a poll and a write per 4 KiB of a report many megabytes long.
  bool write_to_file(const char* data, std::size_t count);
  bool drain();
  // Until the descriptor takes bytes; false, with gave_up_ or error_ set, when no write may
  // follow.
  bool wait_for_room();
  ssize_t write_some(const char* data, std::size_t count);

  int fd_;
  // A descriptor of our own for the same terminal, non-blocking, when fd_ is one: see
  // prepare_giving_up.
  UniqueFd terminal_;
  bool socket_ = false;
  // Decided once: the kind of a descriptor does not change while we hold it.
  bool regular_ = false;
  int error_ = 0;
  bool gave_up_ = false;
  // The last time a write took bytes, on the steady clock; only the writing thread sees it.
  std::int64_t last_progress_ns_ = 0;
  // Readable once give_up_after has been called: wakes a write waiting in poll.
  UniqueFd wake_;
  std::atomic<bool> giving_up_{false};
  std::atomic<std::int64_t> give_up_from_ns_{0};  // 0 until give_up_after has been called
  std::atomic<std::int64_t> idle_ns_{0};
  std::array<char, 8192> buffer_;
};

}  // namespace sorvik
