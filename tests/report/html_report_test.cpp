#include "report/html_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/sample_runs.h"

namespace sorvik {
namespace {

using test_support::run;
using test_support::table_of;
using test_support::traced;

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
  // Without trajectories no run has a primal integral, and the page says so instead of a plot.
  EXPECT_EQ(occurrences(html, "No run has a primal integral"), 1u);
  EXPECT_EQ(occurrences(html, "<polyline class=\"convergence\""), 0u);
  // The summary table: one row per instance of all benchmarks.
  EXPECT_EQ(occurrences(html, "<tr><td>"), 2u + 2u);  // two instances, two classes
  EXPECT_EQ(occurrences(html, "<td class=\"worse\">WORSE</td>"), 3u);
}

TEST(RenderHtml, DrawsTheConvergenceOfEachBenchmarkWithTrajectoriesAndCountsFailedChecks) {
  RunRecord failed = run("checked", "lc102", 10, 828.94, 10, 828.94);
  failed.check = "task 3 is in no route";
  failed.error = "solution check failed: task 3 is in no route";
  BenchmarkRecord record;
  record.id = "checked";
  record.verify = true;
  std::vector<BenchmarkSeries> series;
  series.push_back(
      {"checked", record,
       table_of({traced(run("checked", "lc101", 10, 828.94, 10, 828.94), 10, {{2, 10, 828.94}}),
                 failed})});
  series.push_back(
      {"later", std::nullopt,
       table_of({traced(run("later", "lc101", 10, 828.94, 10, 828.94), 10, {{6, 10, 828.94}})})});
  series.push_back({"old", std::nullopt, table_of({run("old", "lc101", 10, 828.94, 10, 828.94)})});
  InstanceTable all;
  for (const BenchmarkSeries& one : series) {
    for (const auto& [key, stats] : one.instances) {
      merge_stats(all[key], stats);
    }
  }
  const std::string html = render_html(summarise(all), series);
  // One line for each benchmark with a primal integral; a journal without trajectories has none.
  EXPECT_EQ(occurrences(html, "<polyline class=\"convergence\""), 2u);
  EXPECT_EQ(occurrences(html, "class=\"convergence\" data-benchmark=\"old\""), 0u);
  EXPECT_EQ(occurrences(html, ">Mean gap to the BKS</text>"), 1u);
  EXPECT_EQ(occurrences(html, ">Primal integral</text>"), 1u);
  EXPECT_EQ(occurrences(html, "lc101, checked: PI 2.00 over 1 runs"), 1u);
  EXPECT_EQ(occurrences(html, "<svg "), 5u);
  EXPECT_EQ(occurrences(html, "solutions checked"), 1u);
  EXPECT_EQ(occurrences(html, "<strong>1 failed the solution check</strong>"), 1u);
  EXPECT_EQ(occurrences(html, "runs (3 successful, 1 failed the solution check)"), 1u);
}

}  // namespace
}  // namespace sorvik
