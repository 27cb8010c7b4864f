#include "report/html_report.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <tuple>

#include "core/instance_names.h"
#include "core/judgement.h"
#include "platform/text.h"

namespace sorvik {

namespace {

// Told apart by most readers, colour-blind ones included (Okabe and Ito), darkest first.
constexpr std::string_view kSeriesColours[] = {"#0072B2", "#D55E00", "#009E73", "#CC79A7",
                                               "#E69F00", "#56B4E9", "#000000"};
constexpr double kProfileMaxGap = 10.0;

std::string_view series_colour(std::size_t index) {
  return kSeriesColours[index % std::size(kSeriesColours)];
}

std::string number(double value, int decimals = 1) {
  return format_fixed(value, decimals);
}

// Tick marks at 1, 2 or 5 times a power of ten, about `wanted` of them over [lo, hi].
std::vector<double> ticks(double lo, double hi, int wanted) {
  const double span = hi - lo;
  if (!(span > 0) || !std::isfinite(span)) {
    return {lo};
  }
  const double rough = span / wanted;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power;
  for (double factor : {1.0, 2.0, 5.0, 10.0}) {
    step = factor * power;
    if (step >= rough) {
      break;
    }
  }
  std::vector<double> marks;
  for (double tick = std::ceil(lo / step) * step; tick <= hi + step * 1e-9; tick += step) {
    marks.push_back(std::fabs(tick) < step * 1e-9 ? 0.0 : tick);
  }
  return marks;
}

int decimals_for(const std::vector<double>& marks) {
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

constexpr double kSvgWidth = 880;

std::string svg_open(double height, const std::string& label) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(kSvgWidth, 0) +
         "\" height=\"" + number(height, 0) + "\" viewBox=\"0 0 " + number(kSvgWidth, 0) + " " +
         number(height, 0) + "\" role=\"img\" aria-label=\"" + html_escape(label) + "\">\n";
}

std::string text_at(double x, double y, const std::string& text, std::string_view anchor,
                    std::string_view extra = "") {
  return "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" text-anchor=\"" +
         std::string(anchor) + "\"" + std::string(extra) + ">" + html_escape(text) + "</text>\n";
}

// Grid lines and labels of the y axis, the frame, and both axis titles.
std::string axes(const Frame& frame, const std::vector<double>& y_marks, const std::string& y_unit,
                 const std::string& x_title, const std::string& y_title, double x_title_y) {
  std::string svg;
  const int decimals = decimals_for(y_marks);
  for (double tick : y_marks) {
    const double y = frame.y(tick);
    svg += "<line class=\"grid\" x1=\"" + number(frame.left) + "\" y1=\"" + number(y) + "\" x2=\"" +
           number(frame.left + frame.width) + "\" y2=\"" + number(y) + "\"/>\n";
    svg += text_at(frame.left - 6, y + 4, format_fixed(tick, decimals) + y_unit, "end");
  }
  svg += "<rect class=\"frame\" x=\"" + number(frame.left) + "\" y=\"" + number(frame.top) +
         "\" width=\"" + number(frame.width) + "\" height=\"" + number(frame.height) + "\"/>\n";
  svg += text_at(frame.left + frame.width / 2, x_title_y, x_title, "middle", " class=\"title\"");
  const double middle = frame.top + frame.height / 2;
  svg += text_at(18, middle, y_title, "middle",
                 " class=\"title\" transform=\"rotate(-90 18 " + number(middle) + ")\"");
  return svg;
}

// One entry per benchmark below a plot: a sample of its mark and its name.
std::string legend(const std::vector<BenchmarkSeries>& series, double top, bool lines) {
  std::string svg;
  for (std::size_t i = 0; i < series.size(); ++i) {
    const double y = top + 18.0 * static_cast<double>(i);
    const std::string colour(series_colour(i));
    if (lines) {
      svg += "<line class=\"legend-line\" x1=\"70\" y1=\"" + number(y - 4) + "\" x2=\"100\" y2=\"" +
             number(y - 4) + "\" stroke=\"" + colour + "\"/>\n";
    } else {
      svg += "<circle cx=\"85\" cy=\"" + number(y - 4) + "\" r=\"4\" fill=\"" + colour +
             "\" stroke=\"" + colour + "\"/>\n";
    }
    std::string label = series[i].id;
    if (series[i].record && series[i].record->host) {
      label += " (" + *series[i].record->host + ")";
    }
    label += ", " + std::to_string(series[i].instances.size()) + " instances";
    svg += text_at(108, y, label, "start", " class=\"legend\"");
  }
  return svg;
}

std::string profile_plot(const std::vector<BenchmarkSeries>& series) {
  Frame frame;
  frame.x_hi = kProfileMaxGap;
  const double height = frame.bottom() + 56 + 18.0 * static_cast<double>(series.size());
  std::string svg = svg_open(height, "Performance profile");
  const std::vector<double> y_marks = ticks(0, 100, 5);
  frame.y_hi = 100;
  svg += axes(frame, y_marks, "%", "Distance within x% of the BKS, with no more vehicles",
              "Share of instances", frame.bottom() + 36);
  for (double tick : ticks(0, kProfileMaxGap, 10)) {
    svg += text_at(frame.x(tick), frame.bottom() + 16, number(tick, 0) + "%", "middle");
  }
  for (std::size_t i = 0; i < series.size(); ++i) {
    const auto steps = profile_steps(series[i].instances, kProfileMaxGap);
    std::string points;
    double share = steps.front().second;
    points += number(frame.x(0), 2) + "," + number(frame.y(share * 100), 2);
    for (std::size_t step = 1; step < steps.size(); ++step) {
      const double x = frame.x(steps[step].first);
      points += " " + number(x, 2) + "," + number(frame.y(share * 100), 2);
      share = steps[step].second;
      points += " " + number(x, 2) + "," + number(frame.y(share * 100), 2);
    }
    points += " " + number(frame.x(kProfileMaxGap), 2) + "," + number(frame.y(share * 100), 2);
    svg += "<polyline class=\"profile\" data-benchmark=\"" + html_escape(series[i].id) +
           "\" stroke=\"" + std::string(series_colour(i)) + "\" points=\"" + points + "\"><title>" +
           html_escape(series[i].id) + "</title></polyline>\n";
  }
  svg += legend(series, frame.bottom() + 62, true);
  return svg + "</svg>\n";
}

// Instances as the literature's tables order them: by size, class and name; names outside
// the scheme last.
struct PlacedInstance {
  std::string key;
  std::string name;
  std::optional<InstanceClass> instance_class;
};

std::vector<PlacedInstance> instance_order(const std::vector<BenchmarkSeries>& series) {
  std::vector<PlacedInstance> placed;
  std::set<std::string> seen;
  for (const BenchmarkSeries& one : series) {
    for (const auto& [key, stats] : one.instances) {
      if (seen.insert(key).second) {
        placed.push_back(PlacedInstance{key, stats.name, instance_class(stats.name)});
      }
    }
  }
  const auto rank = [](const PlacedInstance& p) {
    return p.instance_class
               ? std::make_tuple(0, p.instance_class->size, p.instance_class->name, p.key)
               : std::make_tuple(1, std::uint32_t{0}, std::string(), p.key);
  };
  std::sort(
      placed.begin(), placed.end(),
      [&rank](const PlacedInstance& a, const PlacedInstance& b) { return rank(a) < rank(b); });
  return placed;
}

// Separators and labels of the class and size groups along an instance axis.
std::string group_marks(const Frame& frame, const std::vector<PlacedInstance>& placed) {
  std::string svg;
  std::string previous = "\x01";
  const double slot = frame.width / static_cast<double>(placed.size());
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const std::string label =
        placed[i].instance_class ? class_label(*placed[i].instance_class) : "other";
    if (label == previous) {
      continue;
    }
    previous = label;
    const double x = frame.left + slot * static_cast<double>(i);
    if (i > 0) {
      svg += "<line class=\"group\" x1=\"" + number(x) + "\" y1=\"" + number(frame.top) +
             "\" x2=\"" + number(x) + "\" y2=\"" + number(frame.bottom()) + "\"/>\n";
    }
    const double label_y = frame.bottom() + 10;
    svg += text_at(x + 2, label_y, label, "end",
                   " class=\"group-label\" transform=\"rotate(-45 " + number(x + 2) + " " +
                       number(label_y) + ")\"");
  }
  return svg;
}

struct Point {
  double value;
  bool hollow;
  std::string tip;
};

// One value per benchmark and instance (none where a benchmark has none), as a dot plot over
// the instances in table order.
std::string instance_plot(
    const std::vector<BenchmarkSeries>& series, const std::vector<PlacedInstance>& placed,
    const std::string& title, const std::string& y_title, const std::string& y_unit,
    const std::string& note,
    const std::function<std::optional<Point>(const InstanceStats&)>& value_of) {
  std::vector<std::vector<std::optional<Point>>> values(series.size());
  double lo = 0;
  double hi = 0;
  for (std::size_t s = 0; s < series.size(); ++s) {
    for (const PlacedInstance& instance : placed) {
      const auto found = series[s].instances.find(instance.key);
      std::optional<Point> point;
      if (found != series[s].instances.end()) {
        point = value_of(found->second);
      }
      if (point && std::isfinite(point->value)) {
        lo = std::min(lo, point->value);
        hi = std::max(hi, point->value);
      } else {
        point.reset();
      }
      values[s].push_back(point);
    }
  }
  if (hi <= lo) {
    hi = lo + 1;
  }
  const std::vector<double> y_marks = ticks(lo, hi, 6);
  Frame frame;
  // A little room above the highest point, so that it does not sit on the frame.
  frame.y_lo = std::min(lo, y_marks.front());
  frame.y_hi = std::max(hi + (hi - lo) * 0.04, y_marks.back());
  const double notes = note.empty() ? 0 : 18;
  const double height = frame.bottom() + 92 + notes + 18.0 * static_cast<double>(series.size());
  std::string svg = svg_open(height, title);
  svg += axes(frame, y_marks, y_unit,
              "Instances by size and class (" + std::to_string(placed.size()) + ")", y_title,
              frame.bottom() + 76);
  if (frame.y_lo < 0) {
    svg += "<line class=\"zero\" x1=\"" + number(frame.left) + "\" y1=\"" + number(frame.y(0)) +
           "\" x2=\"" + number(frame.left + frame.width) + "\" y2=\"" + number(frame.y(0)) +
           "\"/>\n";
  }
  svg += group_marks(frame, placed);
  const double slot = frame.width / static_cast<double>(placed.size());
  // Each series a little beside the others within an instance's slot, so that equal values
  // of two benchmarks stay visible as two points.
  const double shift = std::min(3.0, slot / static_cast<double>(series.size() + 1));
  for (std::size_t s = 0; s < series.size(); ++s) {
    const std::string colour(series_colour(s));
    const double offset = shift * (static_cast<double>(s) - (series.size() - 1) / 2.0);
    svg += "<g class=\"series\" data-benchmark=\"" + html_escape(series[s].id) + "\" stroke=\"" +
           colour + "\" fill=\"" + colour + "\">\n";
    for (std::size_t i = 0; i < placed.size(); ++i) {
      const std::optional<Point>& point = values[s][i];
      if (!point) {
        continue;
      }
      svg +=
          "<circle cx=\"" + number(frame.left + slot * (static_cast<double>(i) + 0.5) + offset, 2) +
          "\" cy=\"" + number(frame.y(point->value), 2) + "\" r=\"3\"" +
          (point->hollow ? " fill=\"#fff\"" : "") + "><title>" + html_escape(placed[i].name) +
          ", " + html_escape(series[s].id) + ": " + html_escape(point->tip) + "</title></circle>\n";
    }
    svg += "</g>\n";
  }
  if (!note.empty()) {
    svg += text_at(70, frame.bottom() + 98, note, "start", " class=\"legend\"");
  }
  svg += legend(series, frame.bottom() + 98 + notes, false);
  return svg + "</svg>\n";
}

std::optional<Point> distance_gap(const InstanceStats& stats) {
  if (!stats.best || !stats.bks) {
    return std::nullopt;
  }
  const double gap = distance_gap_pct(stats.best->distance, stats.bks->distance);
  return Point{gap, stats.best->vehicles > stats.bks->vehicles,
               format_fixed_signed(gap, 2) + "% (" + objective_text(stats.best) + " against " +
                   objective_text(stats.bks) + ")"};
}

std::optional<Point> mean_runtime(const InstanceStats& stats) {
  if (stats.runs == 0) {
    return std::nullopt;
  }
  return Point{
      stats.mean_runtime(), false,
      format_fixed(stats.mean_runtime(), 1) + " s over " + std::to_string(stats.runs) + " runs"};
}

std::string status_class(const std::string& cell) {
  if (cell == status_word(Status::kBetter)) {
    return " class=\"better\"";
  }
  if (cell == status_word(Status::kWorse)) {
    return " class=\"worse\"";
  }
  return "";
}

std::string html_table(const std::vector<std::string>& header,
                       const std::vector<std::vector<std::string>>& rows) {
  std::string html = "<table>\n<thead><tr>";
  for (const std::string& title : header) {
    html += "<th>" + html_escape(title) + "</th>";
  }
  html += "</tr></thead>\n<tbody>\n";
  for (const std::vector<std::string>& row : rows) {
    html += "<tr>";
    for (const std::string& cell : row) {
      html += "<td" + status_class(cell) + ">" + html_escape(cell) + "</td>";
    }
    html += "</tr>\n";
  }
  return html + "</tbody>\n</table>\n";
}

std::string benchmark_list(const std::vector<BenchmarkSeries>& series) {
  std::string html = "<ul class=\"benchmarks\">\n";
  for (std::size_t i = 0; i < series.size(); ++i) {
    html += "<li><span class=\"swatch\" style=\"background:" + std::string(series_colour(i)) +
            "\"></span><code>" + html_escape(series[i].id) + "</code>";
    if (const auto& record = series[i].record) {
      std::string details;
      const auto add = [&details](const std::string& text) {
        details += (details.empty() ? "" : ", ") + text;
      };
      if (record->started) {
        add("started " + *record->started);
      }
      if (record->host) {
        add("on " + *record->host);
      }
      if (record->harness) {
        add("harness " + *record->harness);
      }
      if (record->time_limit) {
        add(std::to_string(*record->time_limit) + " s per run");
      }
      if (record->runs) {
        add(std::to_string(*record->runs) + " runs");
      }
      html += ": " + html_escape(details);
    }
    html += "</li>\n";
  }
  return html + "</ul>\n";
}

constexpr std::string_view kStyle =
    "body{font-family:system-ui,sans-serif;margin:24px;color:#222;background:#fff}"
    "h1{font-size:1.5em}h2{font-size:1.2em;margin-top:2em}"
    "svg{display:block;margin:8px 0}"
    "svg text{font-size:12px;fill:#222}svg text.title{font-size:13px;font-weight:600}"
    "svg text.group-label{font-size:9px;fill:#555}svg text.legend{font-size:12px}"
    ".grid{stroke:#e3e3e3;stroke-width:1}.frame{fill:none;stroke:#888;stroke-width:1}"
    ".group{stroke:#ccc;stroke-width:1;stroke-dasharray:2,3}.zero{stroke:#555;stroke-width:1}"
    ".profile{fill:none;stroke-width:2.5}.legend-line{stroke-width:2.5}"
    ".swatch{display:inline-block;width:12px;height:12px;margin-right:6px;vertical-align:middle}"
    "table{border-collapse:collapse;font-size:13px;margin:8px 0}"
    "th,td{border:1px solid #ddd;padding:2px 6px;text-align:right;white-space:nowrap}"
    "th{background:#f3f3f3}td:first-child,th:first-child{text-align:left}"
    "td.better{color:#00703c;font-weight:600}td.worse{color:#b00020;font-weight:600}";

}  // namespace

std::string html_escape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::vector<std::pair<double, double>> profile_steps(const InstanceTable& instances,
                                                     double max_gap_pct) {
  std::vector<double> gaps;
  std::size_t with_bks = 0;
  for (const auto& [key, stats] : instances) {
    if (!stats.bks) {
      continue;
    }
    ++with_bks;
    if (!stats.best || stats.best->vehicles > stats.bks->vehicles ||
        std::isnan(stats.best->distance)) {
      continue;
    }
    // A distance at or below the BKS's by the status rule counts from 0, not from 1e-9%; the
    // vehicles were looked at above.
    const Objective distance_only{stats.bks->vehicles, stats.best->distance};
    const bool at_bks = compare_objectives(distance_only, *stats.bks) != Status::kWorse;
    const double gap =
        at_bks ? 0.0 : std::max(0.0, distance_gap_pct(stats.best->distance, stats.bks->distance));
    if (gap <= max_gap_pct) {
      gaps.push_back(gap);
    }
  }
  std::vector<std::pair<double, double>> steps;
  if (with_bks == 0) {
    return {{0.0, 0.0}};
  }
  std::sort(gaps.begin(), gaps.end());
  const auto share = [with_bks](std::size_t count) {
    return static_cast<double>(count) / static_cast<double>(with_bks);
  };
  const auto at_zero =
      static_cast<std::size_t>(std::upper_bound(gaps.begin(), gaps.end(), 0.0) - gaps.begin());
  steps.emplace_back(0.0, share(at_zero));
  for (std::size_t i = at_zero; i < gaps.size(); ++i) {
    if (i + 1 < gaps.size() && gaps[i + 1] == gaps[i]) {
      continue;  // one step for equal gaps
    }
    steps.emplace_back(gaps[i], share(i + 1));
  }
  return steps;
}

std::string render_html(const Summary& summary, const std::vector<BenchmarkSeries>& series) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>sorvik_report</title>\n<style>" +
      std::string(kStyle) + "</style>\n</head>\n<body>\n<h1>Benchmark results</h1>\n";
  html += "<p>" + std::to_string(summary.instances.size()) + " instances, " +
          std::to_string(summary.runs) + " runs (" + std::to_string(summary.successes) +
          " successful) of " + std::to_string(series.size()) + " benchmark" +
          (series.size() == 1 ? "" : "s") + ":</p>\n";
  html += benchmark_list(series);

  html +=
      "<h2>Performance profile</h2>\n<p>Share of the instances with a best known solution "
      "whose best result has no more vehicles than it and a distance within x% of it.</p>\n";
  html += profile_plot(series);

  const std::vector<PlacedInstance> placed = instance_order(series);
  if (!placed.empty()) {
    html +=
        "<h2>Distance gap per instance</h2>\n<p>Best result against the best known "
        "solution, per benchmark.</p>\n";
    html += instance_plot(series, placed, "Distance gap per instance", "Distance gap to the BKS",
                          "%", "Hollow: more vehicles than the BKS.", distance_gap);
    html += "<h2>Runtime per instance</h2>\n<p>Mean runtime of the runs, per benchmark.</p>\n";
    html += instance_plot(series, placed, "Runtime per instance", "Mean runtime", " s", "",
                          mean_runtime);
  }

  html += "<h2>Summary</h2>\n";
  std::vector<std::vector<std::string>> rows;
  for (const InstanceSummary& instance : summary.instances) {
    rows.push_back(instance_summary_cells(instance));
  }
  html += html_table(instance_summary_header(), rows);
  if (!summary.classes.empty()) {
    html += "<h2>Classes and sizes</h2>\n";
    std::vector<std::vector<std::string>> class_rows;
    for (const ClassSummary& totals : summary.classes) {
      class_rows.push_back(class_summary_cells(totals));
    }
    html += html_table(class_summary_header(), class_rows);
  }
  return html + "</body>\n</html>\n";
}

}  // namespace sorvik
