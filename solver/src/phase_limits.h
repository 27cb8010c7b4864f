#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>

namespace dravon {

using Clock = std::chrono::steady_clock;

// The searches check their deadline between steps of a few microseconds. Reading the clock
// at every check took a sixth of the distance search and a tenth of route minimisation on
// 200-task instances, so they read it at every this-many-th check; the overrun stays well
// under a millisecond.
constexpr std::uint32_t kChecksPerClockRead = 16;

// When a search phase has to stop: at a point in time, and, when a step budget is
// given, after that many steps. With a budget, the phase never asks the clock for
// anything but the hard stop, so the same seed and budget repeat the same run.
struct PhaseLimits {
  Clock::time_point begin;
  Clock::time_point end;
  std::optional<std::uint64_t> max_steps;

  bool exhausted(std::uint64_t steps_done) const {
    if (max_steps && steps_done >= *max_steps) {
      return true;
    }
    return Clock::now() >= end;
  }

  // Share of the phase that is used up, in [0, 1]: by steps under a budget, else by time.
  double progress(std::uint64_t steps_done) const {
    if (max_steps) {
      return *max_steps == 0 ? 1.0
                             : static_cast<double>(steps_done) / static_cast<double>(*max_steps);
    }
    const double total = std::chrono::duration<double>(end - begin).count();
    const double used = std::chrono::duration<double>(Clock::now() - begin).count();
    if (total <= 0.0) {
      return 1.0;
    }
    return used >= total ? 1.0 : used / total;
  }

  // The stretch of the phase from share `from` to share `to` of it, as a phase of its
  // own: its share of the time, or of the step budget. Budgets are cut at rounded points
  // of the whole, so consecutive parts add up to it exactly.
  PhaseLimits part(double from, double to) const {
    PhaseLimits piece = *this;
    if (max_steps) {
      const auto cut = [&](double share) {
        return static_cast<std::uint64_t>(std::llround(share * static_cast<double>(*max_steps)));
      };
      piece.max_steps = cut(to) - cut(from);
      return piece;
    }
    const auto at = [&](double share) {
      return begin + std::chrono::duration_cast<Clock::duration>((end - begin) * share);
    };
    piece.begin = at(from);
    piece.end = std::min(end, at(to));
    return piece;
  }
};

}  // namespace dravon
