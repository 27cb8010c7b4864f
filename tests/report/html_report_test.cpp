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
  series.push_back({"base<1>", record,
                    table_of({run("base<1>", "lc101", 10, 828.94, 10, 828.94),
                              run("base<1>", "LC1_2_1", 21, 2700.0, 20, 2704.57)})});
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
}

}  // namespace
}  // namespace sorvik
