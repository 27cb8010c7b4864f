#pragma once

#include <chrono>

namespace sorvik {

// Seconds on the monotonic clock since construction: a run's time must not jump with the
// wall clock.
class Stopwatch {
 public:
  Stopwatch() : start_(Clock::now()) {}

  // Whole seconds plus the nanoseconds over them; never negative, even if the clock misbehaves.
  double seconds() const { return seconds_at(Clock::now()); }

  // The same, up to `end` instead of now.
  double seconds_at(std::chrono::steady_clock::time_point end) const {
    const auto elapsed = end - start_;
    if (elapsed < Clock::duration::zero()) {
      return 0.0;
    }
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    return static_cast<double>(nanoseconds / 1'000'000'000) +
           static_cast<double>(nanoseconds % 1'000'000'000) / 1e9;
  }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point start_;
};

}  // namespace sorvik
