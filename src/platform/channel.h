#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace sorvik {

// An unbounded first-in first-out queue from several senders to one receiver. The receiver
// learns that nothing more can come once every sender has gone, so it never waits for an item
// that a finished (or failed) sender will not send. Senders never block on a full queue.
template <typename T>
class Channel {
 public:
  explicit Channel(std::size_t senders) : senders_(senders) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  void add_sender() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++senders_;
  }

  void drop_sender() {
    bool closed = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed = --senders_ == 0;
    }
    if (closed) {
      ready_.notify_all();
    }
  }

  void send(T item) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      items_.push_back(std::move(item));
    }
    ready_.notify_one();
  }

  // The next item, waiting for it if need be; none once the queue is empty and every sender
  // has gone.
  std::optional<T> receive() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return !items_.empty() || senders_ == 0; });
    if (items_.empty()) {
      return std::nullopt;
    }
    std::optional<T> item(std::move(items_.front()));
    items_.pop_front();
    return item;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
  std::size_t senders_;
};

// Drops one sender of `channel` when it goes out of scope, however its owner ends.
template <typename T>
class SenderGuard {
 public:
  explicit SenderGuard(Channel<T>& channel) : channel_(channel) {}
  ~SenderGuard() { channel_.drop_sender(); }
  SenderGuard(const SenderGuard&) = delete;
  SenderGuard& operator=(const SenderGuard&) = delete;

 private:
  Channel<T>& channel_;
};

}  // namespace sorvik
