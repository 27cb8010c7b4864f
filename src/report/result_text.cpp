/*
 * Turns results, gaps and measures into the short texts of report cells, with "-" standing for a
 * value that is absent. Colour comes in separately: status_colours() hands back a function that
 * gets cells already padded to width and wraps the status word in escape codes.
 */
#include "report/result_text.h"

#include <cmath>

#include "platform/text.h"

namespace sorvik {

namespace {

constexpr std::string_view kDash = "-";
constexpr std::string_view kGreen = "\x1b[32m";
constexpr std::string_view kRed = "\x1b[31m";
constexpr std::string_view kReset = "\x1b[0m";

// The word and its padding apart, so that only the word is painted.
std::string paint(const std::string& padded, std::string_view colour) {
  // "BETTER  " gives 6, so the two spaces follow the reset code. A cell of nothing but spaces
  // gives npos, which wraps to 0 and leaves no word to paint.
  const std::size_t end = padded.find_last_not_of(' ') + 1;
  return std::string(colour) + padded.substr(0, end) + std::string(kReset) + padded.substr(end);
}

}  // namespace

std::string objective_text(const std::optional<Objective>& objective) {
  if (!objective) {
    return std::string(kDash);
  }
  return format_fixed(objective->vehicles, 0) + "/" + format_fixed(objective->distance, 2);
}

std::string mean_text(const std::optional<Objective>& mean) {
  if (!mean) {
    return std::string(kDash);
  }
  return format_fixed(mean->vehicles, 2) + "/" + format_fixed(mean->distance, 2);
}

std::string vehicle_gap_text(const std::optional<double>& d_veh) {
  if (!d_veh) {
    return std::string(kDash);
  }
  // An infinity equals its own truncation, so without the isfinite test it would count as whole.
  const bool whole = std::isfinite(*d_veh) && *d_veh == std::trunc(*d_veh);
  return format_fixed_signed(*d_veh, whole ? 0 : 2);
}

std::string distance_gap_text(const std::optional<double>& d_dist_pct) {
  if (!d_dist_pct) {
    return std::string(kDash);
  }
  return format_fixed_signed(*d_dist_pct, 2) + "%";
}

std::string distance_text(double distance) {
  return format_fixed(distance, 2);
}

std::string primal_integral_text(const std::optional<double>& pi) {
  return pi ? format_fixed(*pi, 2) : std::string(kDash);
}

CellDecorator status_colours(std::set<std::size_t> columns) {
  // The closure owns the set, because it is called after this function has returned.
  return
      [columns = std::move(columns)](std::size_t, std::size_t column, const std::string& padded) {
        if (columns.count(column) == 0) {
          return padded;
        }
        // The cell may carry trailing padding, so the word is matched as a prefix.
        if (padded.starts_with(status_word(Status::kBetter))) {
          return paint(padded, kGreen);
        }
        if (padded.starts_with(status_word(Status::kWorse))) {
          return paint(padded, kRed);
        }
        return padded;
      };
}

}  // namespace sorvik
