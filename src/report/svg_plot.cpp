/*
 * Builds plots as strings of SVG, one piece per function, which a caller joins between svg_open()
 * and svg_close(). A Frame maps data values to drawing coordinates, turning y over because SVG
 * counts it downwards. The axes, tick labels, group marks and polylines apply the frame
 * themselves, while text_at() and dot() take coordinates already mapped. Labels and titles are
 * escaped on the way in; class names, `extra` and `attributes` are inserted as they stand and must
 * be valid markup. Later pieces are painted over earlier ones.
 */
#include "report/svg_plot.h"

#include <algorithm>
#include <cmath>

#include "platform/text.h"
#include "report/markup.h"

namespace sorvik {

namespace {

// Told apart by most readers, colour-blind ones included (Okabe and Ito), darkest first.
constexpr std::string_view kSeriesColours[] = {"#0072B2", "#D55E00", "#009E73", "#CC79A7",
                                               "#E69F00", "#56B4E9", "#000000"};

// A line from (x1, y1) to (x2, y2) of `css_class`.
std::string line(std::string_view css_class, double x1, double y1, double x2, double y2) {
  return "<line class=\"" + std::string(css_class) + "\" x1=\"" + svg_number(x1) + "\" y1=\"" +
         svg_number(y1) + "\" x2=\"" + svg_number(x2) + "\" y2=\"" + svg_number(y2) + "\"/>\n";
}

}  // namespace

std::string_view series_colour(std::size_t index) {
  return kSeriesColours[index % std::size(kSeriesColours)];
}

std::string svg_number(double value, int decimals) {
  return format_fixed(value, decimals);
}

std::vector<double> ticks(double lo, double hi, int wanted) {
  const double span = hi - lo;
  // Written as a negation so that a NaN span lands here too, along with an empty or reversed
  // range; the result is then a single mark.
  if (!(span > 0) || !std::isfinite(span)) {
    return {lo};
  }
  // `wanted` must be above 0. For 0 to 7 with 5 wanted, the rough step is 1.4 and the power 1; the
  // factor 2 is the first to reach it, which gives the marks 0, 2, 4 and 6.
  const double rough = span / wanted;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power;
  // The factor 10 covers a rough step above 5 times the power: 7 becomes 10.
  for (double factor : {1.0, 2.0, 5.0, 10.0}) {
    step = factor * power;
    if (step >= rough) {
      break;
    }
  }
  std::vector<double> marks;
  // Starts at the first multiple of the step not below `lo`: -3 with a step of 2 starts at -2. The
  // small slack keeps a last mark that repeated adding has pushed just past `hi`.
  for (double tick = std::ceil(lo / step) * step; tick <= hi + step * 1e-9; tick += step) {
    // Adding steps up from below zero can leave a tiny remainder, and ceil can give a negative
    // zero; both become a plain 0.
    marks.push_back(std::fabs(tick) < step * 1e-9 ? 0.0 : tick);
  }
  return marks;
}

int decimals_for(const std::vector<double>& marks) {
  // For 0.25 and 0.5, scaling by 1 and by 10 leaves fractions and by 100 gives 25 and 50, so the
  // answer is 2. The tolerance is there because decimals such as 0.1 have no exact binary form. An
  // empty list passes at once with 0.
  for (int decimals = 0; decimals < 6; ++decimals) {
    const double scale = std::pow(10.0, decimals);
    const bool exact = std::all_of(marks.begin(), marks.end(), [scale](double tick) {
      return std::fabs(tick * scale - std::round(tick * scale)) < 1e-6;
    });
    if (exact) {
      return decimals;
    }
  }
  return 6;
}

Slots slots_of(const Frame& frame, std::size_t count) {
  // A frame 780 wide with 4 slots gives 195 each. `count` should be above 0 for the slots to be
  // used; group_marks() without labels never enters its loop.
  return Slots{frame.left, frame.width / static_cast<double>(count)};
}

std::string svg_open(double height, const std::string& label) {
  // The viewBox repeats the width and height, so one drawing unit is one pixel at the plot's
  // natural size.
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + svg_number(kSvgWidth, 0) +
         "\" height=\"" + svg_number(height, 0) + "\" viewBox=\"0 0 " + svg_number(kSvgWidth, 0) +
         " " + svg_number(height, 0) + "\" role=\"img\" aria-label=\"" + html_escape(label) +
         "\">\n";
}

std::string svg_close() {
  return "</svg>\n";
}

std::string text_at(double x, double y, const std::string& text, std::string_view anchor,
                    std::string_view extra) {
  return "<text x=\"" + svg_number(x) + "\" y=\"" + svg_number(y) + "\" text-anchor=\"" +
         std::string(anchor) + "\"" + std::string(extra) + ">" + html_escape(text) + "</text>\n";
}

std::string axes(const Frame& frame, const std::vector<double>& y_marks, const std::string& y_unit,
                 const std::string& x_title, const std::string& y_title, double x_title_y) {
  std::string svg;
  // One number of decimals for the whole axis, so that 0, 0.5 and 1 read 0.0, 0.5 and 1.0.
  const int decimals = decimals_for(y_marks);
  for (double tick : y_marks) {
    const double y = frame.y(tick);
    svg += line("grid", frame.left, y, frame.left + frame.width, y);
    // The y of a text is its baseline, so it is set 4 lower to bring the digits level with the
    // grid line.
    svg += text_at(frame.left - 6, y + 4, format_fixed(tick, decimals) + y_unit, "end");
  }
  svg += "<rect class=\"frame\" x=\"" + svg_number(frame.left) + "\" y=\"" + svg_number(frame.top) +
         "\" width=\"" + svg_number(frame.width) + "\" height=\"" + svg_number(frame.height) +
         "\"/>\n";
  svg += text_at(frame.left + frame.width / 2, x_title_y, x_title, "middle", " class=\"title\"");
  const double middle = frame.top + frame.height / 2;
  // Turned about its own anchor point, so the title stays centred on the frame's height.
  svg += text_at(18, middle, y_title, "middle",
                 " class=\"title\" transform=\"rotate(-90 18 " + svg_number(middle) + ")\"");
  return svg;
}

std::string x_tick_labels(const Frame& frame, const std::vector<double>& marks,
                          const std::string& unit) {
  std::string svg;
  const int decimals = decimals_for(marks);
  for (double tick : marks) {
    svg +=
        text_at(frame.x(tick), frame.bottom() + 16, format_fixed(tick, decimals) + unit, "middle");
  }
  return svg;
}

std::string zero_line(const Frame& frame) {
  if (!(frame.y_lo < 0)) {
    return "";
  }
  return line("zero", frame.left, frame.y(0), frame.left + frame.width, frame.y(0));
}

std::string group_marks(const Frame& frame, const std::vector<std::string>& slot_labels) {
  std::string svg;
  const Slots slots = slots_of(frame, slot_labels.size());
  for (std::size_t i = 0; i < slot_labels.size(); ++i) {
    // Only neighbours are compared: labels A, A, B, A get marks at slots 0, 2 and 3, so equal
    // labels should stand together.
    if (i > 0 && slot_labels[i] == slot_labels[i - 1]) {
      continue;
    }
    const double x = slots.start(i);
    // The first group needs no separator, as the frame's left edge is already there.
    if (i > 0) {
      svg += line("group", x, frame.top, x, frame.bottom());
    }
    const double label_y = frame.bottom() + 10;
    // Anchored at its end and turned about that point, the label rises from the lower left to its
    // group's start.
    svg += text_at(x + 2, label_y, slot_labels[i], "end",
                   " class=\"group-label\" transform=\"rotate(-45 " + svg_number(x + 2) + " " +
                       svg_number(label_y) + ")\"");
  }
  return svg;
}

std::vector<std::pair<double, double>> step_corners(
    const std::vector<std::pair<double, double>>& steps, double x_end) {
  std::vector<std::pair<double, double>> corners;
  if (steps.empty()) {
    return corners;
  }
  // Each later step adds two corners, one at the old height and one at the new. Steps (0, 5) and
  // (2, 3) with `x_end` 4 give (0, 5), (2, 5), (2, 3), (4, 3). Steps must be in order of x, with
  // `x_end` not before the last, or the line doubles back.
  double y = steps.front().second;
  corners.emplace_back(steps.front().first, y);
  for (std::size_t i = 1; i < steps.size(); ++i) {
    corners.emplace_back(steps[i].first, y);
    y = steps[i].second;
    corners.emplace_back(steps[i].first, y);
  }
  corners.emplace_back(x_end, y);
  return corners;
}

std::string polyline(const Frame& frame, const std::vector<std::pair<double, double>>& points,
                     const std::string& attributes, const std::string& title) {
  std::string coordinates;
  for (const auto& [x, y] : points) {
    // A space goes before each pair but the first. Two decimals, not the default one, keep close
    // points apart.
    coordinates += (coordinates.empty() ? "" : " ") + svg_number(frame.x(x), 2) + "," +
                   svg_number(frame.y(y), 2);
  }
  return "<polyline " + attributes + " points=\"" + coordinates + "\"><title>" +
         html_escape(title) + "</title></polyline>\n";
}

std::string dot(double x, double y, bool hollow, const std::string& title) {
  return "<circle cx=\"" + svg_number(x, 2) + "\" cy=\"" + svg_number(y, 2) + "\" r=\"3\"" +
         (hollow ? " fill=\"#fff\"" : "") + "><title>" + html_escape(title) + "</title></circle>\n";
}

std::string legend(const std::vector<std::string>& labels, double top, LegendMark mark) {
  std::string svg;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    // Entries are 18 apart, so the third sits at `top` + 36. Colours go by position, so the labels
    // must come in the order in which the series were given theirs.
    const double y = top + 18.0 * static_cast<double>(i);
    const std::string colour(series_colour(i));
    if (mark == LegendMark::kLine) {
      svg += "<line class=\"legend-line\" x1=\"70\" y1=\"" + svg_number(y - 4) +
             "\" x2=\"100\" y2=\"" + svg_number(y - 4) + "\" stroke=\"" + colour + "\"/>\n";
    } else {
      svg += "<circle cx=\"85\" cy=\"" + svg_number(y - 4) + "\" r=\"4\" fill=\"" + colour +
             "\" stroke=\"" + colour + "\"/>\n";
    }
    svg += text_at(108, y, labels[i], "start", " class=\"legend\"");
  }
  return svg;
}

}  // namespace sorvik
