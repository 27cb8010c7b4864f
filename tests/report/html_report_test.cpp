#include "report/html_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/sample_runs.h"

namespace sorvik {
namespace {

using test_support::run;
using test_support::table_of;

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(RenderHtml, IsOnePageWithoutScriptOrOutsideAssetsAndOneProfileLinePerBenchmark) {
  std::vector<BenchmarkSeries> series;
  BenchmarkRecord record;
  record.id = "base<1>";
  record.started = "2026-12-17T05:00:00.000Z";
  record.host = "host-a";
  record.harness = "v1";
  record.time_limit = 60;
  record.runs = 2;
  record.machine =
      MachineFacts{"Cpu <X>", 16, 8, 34359738368, "6.1.0", std::vector<double>{1, 2, 3}};
  record.pin_cpus = "auto";
  RunRecord measured = run("base<1>", "lc101", 10, 828.94, 10, 828.94);
  measured.cpu_user_s = 1.75;
  measured.cpu_system_s = 0.0;
  series.push_back({"base<1>", record,
                    table_of({measured, run("base<1>", "LC1_2_1", 21, 2700.0, 20, 2704.57)})});
  series.push_back({"new", std::nullopt, table_of({run("new", "lc101", 10, 850.0, 10, 828.94)})});
  series.push_back({"empty", std::nullopt, InstanceTable{}});
  InstanceTable all;
  for (const BenchmarkSeries& one : series) {
    for (const auto& [key, stats] : one.instances) {
      merge_stats(all[key], stats);
    }
  }
  const std::string html = render_html(summarise(all), series);
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n"));
  EXPECT_TRUE(html.ends_with("</html>\n"));
  EXPECT_EQ(occurrences(html, "<polyline class=\"profile\""), 3u);
  EXPECT_EQ(occurrences(html, "<svg "), 3u);
  EXPECT_EQ(occurrences(html, "<script"), 0u);
  EXPECT_EQ(occurrences(html, "src="), 0u);
  EXPECT_EQ(occurrences(html, "href="), 0u);
  EXPECT_EQ(occurrences(html, "url("), 0u);
  EXPECT_EQ(occurrences(html, "@import"), 0u);
  // Names are text, never markup.
  EXPECT_EQ(occurrences(html, "base<1>"), 0u);
  EXPECT_GT(occurrences(html, "base&lt;1&gt;"), 0u);
  // Axis titles and a legend entry per benchmark, in every plot.
  EXPECT_EQ(occurrences(html, ">Share of instances</text>"), 1u);
  EXPECT_EQ(occurrences(html, ">Distance gap to the BKS</text>"), 1u);
  EXPECT_EQ(occurrences(html, ">Mean runtime</text>"), 1u);
  EXPECT_EQ(occurrences(html, "class=\"legend\">new, 1 instances</text>"), 3u);
  EXPECT_EQ(occurrences(html, "class=\"legend\">base&lt;1&gt; (host-a), 2 instances</text>"), 3u);
  // The summary table: one row per instance of all benchmarks.
  EXPECT_EQ(occurrences(html, "<tr><td>"), 2u + 2u);  // two instances, two classes
  EXPECT_EQ(occurrences(html, "<td class=\"worse\">WORSE</td>"), 3u);
  // What each benchmark ran on, where its record says.
  EXPECT_EQ(occurrences(html,
                        "Cpu &lt;X&gt;, 16 logical CPUs on 8 cores, 32.0 GiB, Linux 6.1.0, "
                        "load 1.00 2.00 3.00 at the start, solvers pinned to CPUs (auto)"),
            1u);
  // The runtime plot has a hollow CPU dot where a run's CPU time is known, beside its runtime.
  EXPECT_EQ(occurrences(html, "lc101, base&lt;1&gt;: 1.8 s of CPU over 1 runs"), 1u);
  EXPECT_EQ(occurrences(html, "s of CPU over"), 1u);
  EXPECT_EQ(occurrences(html, "lc101, base&lt;1&gt;: 2.0 s over 1 runs"), 1u);
}

}  // namespace
}  // namespace sorvik
