/*
 * Builds the solver's output as strings and leaves the writing to the caller. The final report
 * starts with the same format_pair text that is printed for each improvement, so the two cannot
 * drift apart in layout or rounding.
 */
#include "report.h"

#include <cstdio>

namespace dravon {

namespace {

// `format` must consume exactly one double; snprintf cuts the text at 63 characters.
std::string printf_string(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

std::string format_pair(std::size_t routes, double distance) {
  // Appended piece by piece: GCC 12 warns falsely about "literal" + std::string.
  std::string text;
  text.append("Vehicles: ").append(std::to_string(routes)).append("\n");
  text.append("Distance: ").append(printf_string("%.4f", distance)).append("\n");
  return text;
}

std::string format_report(const SolveOutcome& outcome) {
  std::string text = format_pair(outcome.routes.size(), outcome.distance);
  text.append("Search: ").append(std::to_string(outcome.iterations)).append(" iterations in ");
  text.append(printf_string("%.2f", outcome.seconds)).append(" s\n");
  text.append("GES_TOTAL: runs=").append(std::to_string(outcome.runs));
  text.append(", inner_iters=").append(std::to_string(outcome.inner_iterations)).append("\n");
  for (std::size_t r = 0; r < outcome.routes.size(); ++r) {
    // Numbering starts at 1, so routes[0] holding 3 and 7 prints as "Route 1: 3 7".
    text.append("Route ").append(std::to_string(r + 1)).append(":");
    for (const int task : outcome.routes[r]) {
      text.append(" ").append(std::to_string(task));
    }
    text.append("\n");
  }
  return text;
}

}  // namespace dravon
