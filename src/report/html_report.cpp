/*
 * Builds one HTML page, with its style and SVG plots inline, from the summaries and the benchmark
 * series. render_html() appends the sections in reading order, and each plot sets the ranges of
 * its Frame before it draws axes, data and legend through it. A series is known by its index in
 * `series`, which picks its colour in the list, the lines and the dots, so the functions must all
 * get the vector in the same order. The plots per instance also share one list of placed
 * instances, so an instance keeps its slot from plot to plot.
 */
#include "report/html_report.h"

#include <algorithm>

#include "core/judgement.h"
#include "core/primal_integral.h"
#include "report/machines.h"
#include "report/markup.h"
#include "report/report_table.h"
#include "report/svg_plot.h"

namespace sorvik {

namespace {

// In percent: the right end of the profile's x axis and also the largest gap asked of
// profile_steps(), so that the lines and the axis end together.
constexpr double kProfileMaxGap = 10.0;

// The one host every benchmark of a series ran on; none when they name none or several.
std::optional<std::string> series_host(const BenchmarkSeries& series) {
  // One record without a host is enough for none, since the legend would otherwise claim a place
  // for runs that did not name it. A series without records has none either.
  std::optional<std::string> host;
  for (const BenchmarkRecord& record : series.records) {
    if (!record.host || (host && *host != *record.host)) {
      return std::nullopt;
    }
    host = record.host;
  }
  return host;
}

// Each series' entry in a legend: its label or id, where it ran, and how many instances it has.
std::vector<std::string> series_labels(const std::vector<BenchmarkSeries>& series) {
  std::vector<std::string> labels;
  for (const BenchmarkSeries& one : series) {
    std::string label = one.name;
    // With a host the entry reads like "base (node1), 56 instances", without one "base, 56
    // instances".
    if (const std::optional<std::string> host = series_host(one)) {
      label += " (" + *host + ")";
    }
    labels.push_back(label + ", " + std::to_string(one.instances.size()) + " instances");
  }
  return labels;
}

std::string profile_plot(const std::vector<BenchmarkSeries>& series) {
  Frame frame;
  frame.x_hi = kProfileMaxGap;
  // The legend stands below the frame and takes 18 units per series, so three series make the
  // drawing 56 + 54 = 110 units taller than the frame's bottom.
  const double height = frame.bottom() + 56 + 18.0 * static_cast<double>(series.size());
  std::string svg = svg_open(height, "Performance profile");
  const std::vector<double> y_marks = ticks(0, 100, 5);
  // Has to be set before the axes and lines are drawn, because they are placed by the frame's
  // ranges as they are at that call.
  frame.y_hi = 100;
  svg += axes(frame, y_marks, "%", "Distance within x% of the BKS, with no more vehicles",
              "Share of instances", frame.bottom() + 36);
  svg += x_tick_labels(frame, ticks(0, kProfileMaxGap, 10), "%");
  for (std::size_t i = 0; i < series.size(); ++i) {
    std::vector<std::pair<double, double>> percent;
    for (const auto& [gap, share] : profile_steps(series[i].instances, kProfileMaxGap)) {
      // The steps give a share from 0 to 1 while the axis is in percent, so 0.25 is drawn at 25.
      percent.emplace_back(gap, share * 100);
    }
    // The attributes are passed as finished markup, so the name is escaped here before it goes
    // between the quotes.
    svg += polyline(frame, step_corners(percent, kProfileMaxGap),
                    "class=\"profile\" data-benchmark=\"" + html_escape(series[i].name) +
                        "\" stroke=\"" + std::string(series_colour(i)) + "\"",
                    series[i].name);
  }
  svg += legend(series_labels(series), frame.bottom() + 62, LegendMark::kLine);
  return svg + svg_close();
}

// Per series, its mean gap to the BKS against the share of the time limit, as a step line over
// the cells of the curve.
std::string convergence_plot(const std::vector<BenchmarkSeries>& series) {
  Frame frame;
  frame.x_hi = 100;
  frame.y_hi = kPrimalGapCap;
  const double height = frame.bottom() + 56 + 18.0 * static_cast<double>(series.size());
  std::string svg = svg_open(height, "Convergence");
  svg += axes(frame, ticks(0, kPrimalGapCap, 5), "%", "Share of the time limit",
              "Mean gap to the BKS", frame.bottom() + 36);
  svg += x_tick_labels(frame, ticks(0, 100, 10), "%");
  for (std::size_t i = 0; i < series.size(); ++i) {
    const std::vector<double> curve = convergence_curve(series[i].instances);
    // A series without a curve gets no line, but it keeps its legend entry and its index, so the
    // colours of the others do not move.
    if (curve.empty()) {
      continue;
    }
    std::vector<std::pair<double, double>> steps;
    for (std::size_t cell = 0; cell < curve.size(); ++cell) {
      // Each cell's value starts at the cell's left edge: four cells begin at 0, 25, 50 and 75.
      // The right end of the last one, 100, goes to step_corners() separately.
      steps.emplace_back(100.0 * static_cast<double>(cell) / static_cast<double>(curve.size()),
                         curve[cell]);
    }
    svg += polyline(frame, step_corners(steps, 100),
                    "class=\"convergence\" data-benchmark=\"" + html_escape(series[i].name) +
                        "\" stroke=\"" + std::string(series_colour(i)) + "\"",
                    series[i].name);
  }
  svg += legend(series_labels(series), frame.bottom() + 62, LegendMark::kLine);
  return svg + svg_close();
}

// One group of dots per series, each dot over its instance's slot.
std::string series_dots(const Frame& frame, const std::vector<BenchmarkSeries>& series,
                        const std::vector<PlacedInstance>& placed,
                        const std::vector<std::vector<std::optional<InstanceValue>>>& values) {
  std::string svg;
  const Slots slots = slots_of(frame, placed.size());
  // Each series a little beside the others within an instance's slot, so that equal values
  // of two benchmarks stay visible as two points.
  const double shift = std::min(3.0, slots.width / static_cast<double>(series.size() + 1));
  for (std::size_t s = 0; s < series.size(); ++s) {
    const std::string colour(series_colour(s));
    // Centres the group on the middle of the slot: two series stand at -0.5 and +0.5 shifts, three
    // at -1, 0 and +1. As the shift is at most the slot's width over n + 1, the n dots spread over
    // less than one slot and their middles do not reach a neighbour's.
    const double offset = shift * (static_cast<double>(s) - (series.size() - 1) / 2.0);
    svg += "<g class=\"series\" data-benchmark=\"" + html_escape(series[s].name) + "\" stroke=\"" +
           colour + "\" fill=\"" + colour + "\">\n";
    for (std::size_t i = 0; i < placed.size(); ++i) {
      // An instance the series has no value for leaves a gap in its slot, not a dot at zero.
      if (const std::optional<InstanceValue>& value = values[s][i]) {
        svg += dot(slots.middle(i) + offset, frame.y(value->value), value->hollow,
                   placed[i].name + ", " + series[s].name + ": " + value->tip);
      }
    }
    svg += "</g>\n";
  }
  return svg;
}

// One value per benchmark and instance (none where a benchmark has none), as a dot plot over
// the instances in table order; with `also`, a second value of each in the same plot.
std::string instance_plot(const std::vector<BenchmarkSeries>& series,
                          const std::vector<PlacedInstance>& placed, const std::string& title,
                          const std::string& y_title, const std::string& y_unit,
                          const std::string& note, InstanceMeasure measure,
                          InstanceMeasure also = nullptr) {
  const auto values = instance_values(series, placed, measure);
  // Without a second measure this is one empty row per series, so the search for the range below
  // can go over both tables without a special case.
  const auto also_values =
      also != nullptr ? instance_values(series, placed, also) : decltype(values)(series.size());
  // Both start at 0, so zero is in the range even when every value lies on one side of it, and
  // zero_line() has a place inside the frame. Negative values, such as a distance below the best
  // known one, pull only the lower end down.
  double lo = 0;
  double hi = 0;
  for (const auto* table : {&values, &also_values}) {
    for (const auto& row : *table) {
      for (const std::optional<InstanceValue>& value : row) {
        if (value) {
          lo = std::min(lo, value->value);
          hi = std::max(hi, value->value);
        }
      }
    }
  }
  // As lo is at most 0 and hi at least 0, this happens only when both are 0, with no values or
  // only zeros. The range is then 0 to 1, as a range of no height could not be scaled.
  if (hi <= lo) {
    hi = lo + 1;
  }
  const std::vector<double> y_marks = ticks(lo, hi, 6);
  Frame frame;
  // A little room above the highest point, so that it does not sit on the frame.
  frame.y_lo = std::min(lo, y_marks.front());
  // For values from 0 to 50 the room is 2, so the axis ends at 52, or at the last tick where that
  // is higher.
  frame.y_hi = std::max(hi + (hi - lo) * 0.04, y_marks.back());
  // The note takes a line of its own above the legend, so the same 18 units go into the height and
  // push the legend down.
  const double notes = note.empty() ? 0 : 18;
  const double height = frame.bottom() + 92 + notes + 18.0 * static_cast<double>(series.size());
  std::string svg = svg_open(height, title);
  svg += axes(frame, y_marks, y_unit,
              "Instances by size and class (" + std::to_string(placed.size()) + ")", y_title,
              frame.bottom() + 76);
  // SVG paints in document order, so the lines go out before the dots and lie beneath them.
  svg += zero_line(frame);
  svg += group_marks(frame, instance_groups(placed));
  svg += series_dots(frame, series, placed, values);
  // The second group has the same colours and the same offsets as the first, so only a hollow dot
  // tells the two measures apart.
  if (also != nullptr) {
    svg += series_dots(frame, series, placed, also_values);
  }
  if (!note.empty()) {
    svg += text_at(70, frame.bottom() + 98, note, "start", " class=\"legend\"");
  }
  svg += legend(series_labels(series), frame.bottom() + 98 + notes, LegendMark::kDot);
  return svg + svg_close();
}

// What a benchmark's record says of it, as one line of the list.
std::string benchmark_details(const BenchmarkRecord& record) {
  // Fields the record does not have are left out, so a sparse one reads like "on node1, 60 s per
  // run, 10 runs". The result is plain text, and benchmark_list() escapes it as a whole.
  std::string details;
  const auto add = [&details](const std::string& text) {
    details += (details.empty() ? "" : ", ") + text;
  };
  if (record.solver) {
    add("solver " + solver_text(record.solver));
  }
  if (record.started) {
    add("started " + *record.started);
  }
  if (record.host) {
    add("on " + *record.host);
  }
  if (record.harness) {
    add("harness " + *record.harness);
  }
  if (record.time_limit) {
    add(std::to_string(*record.time_limit) + " s per run");
  }
  if (record.runs) {
    add(std::to_string(*record.runs) + " runs");
  }
  if (record.machine) {
    add(machine_text(*record.machine));
  }
  if (record.pin_cpus) {
    add("solvers pinned to CPUs (" + *record.pin_cpus + ")");
  }
  // A record that does not say whether solutions were checked is treated like one that says no.
  if (record.verify.value_or(false)) {
    add("solutions checked");
  }
  return details;
}

// Each series with its swatch; a benchmark's own series says what its record says, a label's
// lists its benchmarks.
std::string benchmark_list(const std::vector<BenchmarkSeries>& series) {
  std::string html = "<ul class=\"benchmarks\">\n";
  for (std::size_t i = 0; i < series.size(); ++i) {
    const BenchmarkSeries& one = series[i];
    html += "<li><span class=\"swatch\" style=\"background:" + std::string(series_colour(i)) +
            "\"></span><code>" + html_escape(one.name) + "</code>";
    // A single record is not enough: when its id differs from the series' name, the name is a
    // label, and the nested list is what shows the id.
    const bool own = one.records.size() == 1 && one.records.front().id == one.name;
    if (own) {
      html += ": " + html_escape(benchmark_details(one.records.front()));
    } else if (!one.records.empty()) {
      html += "<ul>\n";
      for (const BenchmarkRecord& record : one.records) {
        html += "<li><code>" + html_escape(record.id) +
                "</code>: " + html_escape(benchmark_details(record)) + "</li>\n";
      }
      html += "</ul>";
    }
    // Counted over the instances of the whole series, so it stands once after the details and not
    // with a single benchmark of a label.
    if (const std::uint64_t failed = check_failures(series[i].instances); failed > 0) {
      html += "; <strong>" + std::to_string(failed) + " failed the solution check</strong>";
    }
    html += "</li>\n";
  }
  return html + "</ul>\n";
}

// ", 3 failed the solution check" when any did.
std::string check_failures_text(const Summary& summary) {
  return summary.check_failures == 0
             ? ""
             : ", " + std::to_string(summary.check_failures) + " failed the solution check";
}

// The convergence plot and the primal integral per instance; a note where no run has one.
std::string convergence_section(const std::vector<BenchmarkSeries>& series,
                                const std::vector<PlacedInstance>& placed) {
  std::string html =
      "<h2 id=\"convergence\">Convergence</h2>\n<p>Per benchmark, the mean over its instances of "
      "the gap g to the best known solution against the share of the time limit: 10% before "
      "the first solution and while it has more vehicles than the BKS, 0 with fewer or at the "
      "BKS, else the distance gap up to 10%. The area below a line is the benchmark's mean "
      "primal integral.</p>\n";
  const bool any = std::any_of(series.begin(), series.end(), [](const BenchmarkSeries& one) {
    return !convergence_curve(one.instances).empty();
  });
  // Returns before either plot, so the page has the heading and the reason instead of empty axes.
  if (!any) {
    return html +
           "<p>No run has a primal integral: it needs a successful run with a best known "
           "solution and a trajectory (journals written before trajectories have none).</p>\n";
  }
  html += convergence_plot(series);
  html +=
      "<h2>Primal integral per instance</h2>\n<p>Mean primal integral of the runs, per "
      "benchmark: 0 at the BKS from the start, 10 for runs that never had as few vehicles.</p>\n";
  return html + instance_plot(series, placed, "Primal integral per instance", "Primal integral", "",
                              "", mean_primal_integral);
}

// Tied to the markup by class names: profile, convergence, legend and swatch are written by the
// functions above, so renaming one means changing it in both places.
constexpr std::string_view kStyle =
    "body{font-family:system-ui,sans-serif;margin:24px;color:#222;background:#fff}"
    "h1{font-size:1.5em}h2{font-size:1.2em;margin-top:2em}"
    "svg{display:block;margin:8px 0}"
    "svg text{font-size:12px;fill:#222}svg text.title{font-size:13px;font-weight:600}"
    "svg text.group-label{font-size:9px;fill:#555}svg text.legend{font-size:12px}"
    ".grid{stroke:#e3e3e3;stroke-width:1}.frame{fill:none;stroke:#888;stroke-width:1}"
    ".group{stroke:#ccc;stroke-width:1;stroke-dasharray:2,3}.zero{stroke:#555;stroke-width:1}"
    ".profile,.convergence{fill:none;stroke-width:2.5}.legend-line{stroke-width:2.5}"
    ".swatch{display:inline-block;width:12px;height:12px;margin-right:6px;vertical-align:middle}"
    "table{border-collapse:collapse;font-size:13px;margin:8px 0}"
    "th,td{border:1px solid #ddd;padding:2px 6px;text-align:right;white-space:nowrap}"
    "th{background:#f3f3f3}td.left,th:first-child{text-align:left}"
    "td.better{color:#00703c;font-weight:600}td.worse{color:#b00020;font-weight:600}";

}  // namespace

// `all` gives the counts at the top, `series` the list and the plots, and each of `parts` a
// summary section with its tables.
std::string render_html(const SummaryPart& all, const std::vector<SummaryPart>& parts,
                        const std::vector<BenchmarkSeries>& series) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>sorvik_report</title>\n<style>" +
      std::string(kStyle) + "</style>\n</head>\n<body>\n<h1>Benchmark results</h1>\n";
  const Summary& counts = all.summary;
  // The number of series is named only when it differs from that of the benchmarks: four
  // benchmarks under two labels read "of 4 benchmarks, in 2 series:".
  html +=
      "<p>" + std::to_string(counts.instances.size()) + " instances, " +
      std::to_string(counts.runs) + " runs (" + std::to_string(counts.successes) + " successful" +
      check_failures_text(counts) + ") of " + std::to_string(all.benchmarks) + " benchmark" +
      (all.benchmarks == 1 ? "" : "s") +
      (series.size() == all.benchmarks ? "" : ", in " + std::to_string(series.size()) + " series") +
      ":</p>\n";
  html += benchmark_list(series);

  html +=
      "<h2>Performance profile</h2>\n<p>Share of the instances with a best known solution "
      "whose best result has no more vehicles than it and a distance within x% of it.</p>\n";
  html += profile_plot(series);

  // One order for all the plots per instance. With no instances the gap and runtime sections are
  // left out with their headings, while the convergence section still comes and explains itself.
  const std::vector<PlacedInstance> placed = instance_order(series);
  if (!placed.empty()) {
    html +=
        "<h2>Distance gap per instance</h2>\n<p>Best result against the best known "
        "solution, per series.</p>\n";
    html += instance_plot(series, placed, "Distance gap per instance", "Distance gap to the BKS",
                          "%", "Hollow: more vehicles than the BKS.", distance_gap);
    html +=
        "<h2>Runtime per instance</h2>\n<p>Mean runtime of the runs, per series, and their mean "
        "CPU time where the journal has it.</p>\n";
    // Two measures in one plot: the runtime and, as the second, the CPU time, both in seconds and
    // so on one axis.
    html += instance_plot(series, placed, "Runtime per instance", "Mean runtime", " s",
                          "Hollow: mean CPU time (user and system).", mean_runtime, mean_cpu_time);
  }
  html += convergence_section(series, placed);

  for (const SummaryPart& part : parts) {
    // A part without a heading is titled just "Summary"; a heading is escaped because it goes
    // straight into the markup.
    html +=
        "<h2>Summary" + (part.heading.empty() ? "" : ": " + html_escape(part.heading)) + "</h2>\n";
    html += html_table(instance_summary_table(part.summary));
    // The table of classes is left out with its heading when the part has none.
    if (!part.summary.classes.empty()) {
      html += "<h3>Classes and sizes</h3>\n";
      html += html_table(class_summary_table(part.summary));
    }
  }
  return html + "</body>\n</html>\n";
}

}  // namespace sorvik
