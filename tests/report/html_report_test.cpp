#include "report/html_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvik {
namespace {

RunRecord run(const std::string& benchmark, const std::string& name,
              std::optional<std::int64_t> vehicles, std::optional<double> distance,
              std::optional<std::int64_t> bks_vehicles, double bks_distance) {
  RunRecord record;
  record.benchmark = benchmark;
  record.name = name;
  record.key = instance_key(name);
  record.vehicles = vehicles;
  record.distance = distance;
  record.runtime_s = 2.0;
  if (!vehicles) {
    record.error = "timed out";
  }
  if (bks_vehicles) {
    record.bks_vehicles = bks_vehicles;
    record.bks_distance = bks_distance;
  }
  return record;
}

InstanceTable table_of(const std::vector<RunRecord>& runs) {
  InstanceTable table;
  for (const RunRecord& record : runs) {
    add_run(table[record.key], record);
  }
  return table;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(ProfileSteps, RiseAtEachGapOfTheInstancesWithABks) {
  // Eight instances with a BKS of 100: at it (within 1e-6), better, 2% and 5% over, one with
  // fewer vehicles 1% over, one with more vehicles, one unsolved, one 12% over (off the plot);
  // and one without a BKS, which does not count at all.
  const InstanceTable table = table_of({
      run("b", "i1", 10, 100.0000005, 10, 100.0),
      run("b", "i2", 10, 95.0, 10, 100.0),
      run("b", "i3", 10, 102.0, 10, 100.0),
      run("b", "i4", 10, 105.0, 10, 100.0),
      run("b", "i5", 9, 101.0, 10, 100.0),
      run("b", "i6", 11, 90.0, 10, 100.0),
      run("b", "i7", std::nullopt, std::nullopt, 10, 100.0),
      run("b", "i8", 10, 112.0, 10, 100.0),
      run("b", "i9", 10, 50.0, std::nullopt, 0.0),
  });
  const std::vector<std::pair<double, double>> steps = profile_steps(table, 10.0);
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0], std::make_pair(0.0, 2.0 / 8));
  EXPECT_DOUBLE_EQ(steps[1].first, 1.0);
  EXPECT_EQ(steps[1].second, 3.0 / 8);
  EXPECT_DOUBLE_EQ(steps[2].first, 2.0);
  EXPECT_EQ(steps[2].second, 4.0 / 8);
  EXPECT_DOUBLE_EQ(steps[3].first, 5.0);
  EXPECT_EQ(steps[3].second, 5.0 / 8);
  EXPECT_EQ(profile_steps(table_of({run("b", "i9", 10, 50.0, std::nullopt, 0.0)}), 10.0),
            (std::vector<std::pair<double, double>>{{0.0, 0.0}}));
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

TEST(HtmlEscape, ReplacesTheFiveMarkupCharacters) {
  EXPECT_EQ(html_escape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
  EXPECT_EQ(html_escape("plain \xC3\xA9"), "plain \xC3\xA9");
}

}  // namespace
}  // namespace sorvik
