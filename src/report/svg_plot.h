#pragma once

// Plots as inline SVG text: the frame and its scales, tick marks, axes, a legend, text, lines
// and dots. Nothing here knows what is plotted; the page says that with labels and titles.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvik {

// Every plot is this wide; only its height varies.
inline constexpr double kSvgWidth = 880;

// The colour of the series at `index`; the palette repeats after seven.
std::string_view series_colour(std::size_t index);

// A coordinate as the plots write it: fixed point, one decimal unless told otherwise.
std::string svg_number(double value, int decimals = 1);

// Tick marks at 1, 2 or 5 times a power of ten, about `wanted` of them over [lo, hi].
std::vector<double> ticks(double lo, double hi, int wanted);

// The fewest decimals, up to 6, that write every one of `marks` exactly.
int decimals_for(const std::vector<double>& marks);

// The drawing area of one plot and its scales.
struct Frame {
  double left = 70;
  double top = 16;
  double width = 780;
  double height = 280;
  double x_lo = 0;
  double x_hi = 1;
  double y_lo = 0;
  double y_hi = 1;

  double x(double value) const { return left + (value - x_lo) / (x_hi - x_lo) * width; }
  double y(double value) const { return top + height - (value - y_lo) / (y_hi - y_lo) * height; }
  double bottom() const { return top + height; }
};

// An x axis of equal slots across a frame, one per category, in order.
struct Slots {
  double left;
  double width;  // of one slot

  double start(std::size_t index) const { return left + width * static_cast<double>(index); }
  double middle(std::size_t index) const {
    return left + width * (static_cast<double>(index) + 0.5);
  }
};
Slots slots_of(const Frame& frame, std::size_t count);

// The opening tag of a plot `height` high; `label` names it to screen readers.
std::string svg_open(double height, const std::string& label);
std::string svg_close();

// Text at (x, y); `extra` holds further attributes, each after a space.
std::string text_at(double x, double y, const std::string& text, std::string_view anchor,
                    std::string_view extra = "");

// Grid lines and labels of the y axis, the frame, and both axis titles.
std::string axes(const Frame& frame, const std::vector<double>& y_marks, const std::string& y_unit,
                 const std::string& x_title, const std::string& y_title, double x_title_y);

// The labels of the x axis at `marks`, below the frame.
std::string x_tick_labels(const Frame& frame, const std::vector<double>& marks,
                          const std::string& unit);

// A line across the frame at y = 0 when the scale reaches below 0; nothing otherwise.
std::string zero_line(const Frame& frame);

// Separators and labels of the runs of equal labels along an axis of slots, one label a slot.
std::string group_marks(const Frame& frame, const std::vector<std::string>& slot_labels);

// The corners of a step function's line up to `x_end`: `steps` are the points (x, y) at which y
// takes a new value, the first one where the line begins.
std::vector<std::pair<double, double>> step_corners(
    const std::vector<std::pair<double, double>>& steps, double x_end);

// A line through `points`, in the frame's scales. `attributes` style it (class, stroke), and
// `title` shows when a reader points at it.
std::string polyline(const Frame& frame, const std::vector<std::pair<double, double>>& points,
                     const std::string& attributes, const std::string& title);

// A dot at (x, y) in the drawing's own coordinates, drawn in its group's colours or, hollow,
// filled white; `title` shows when a reader points at it.
std::string dot(double x, double y, bool hollow, const std::string& title);

// How the legend shows a series: as a line or as a dot.
enum class LegendMark { kLine, kDot };

// One entry per series below a plot, from `top` down: its mark in its colour, and its label.
std::string legend(const std::vector<std::string>& labels, double top, LegendMark mark);

}  // namespace sorvik
