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

// The instances of every series in one table, as the page's pooled view has them.
InstanceTable merged(const std::vector<BenchmarkSeries>& series) {
  InstanceTable all;
  for (const BenchmarkSeries& one : series) {
    for (const auto& [key, stats] : one.instances) {
      merge_stats(all[key], stats);
    }
  }
  return all;
}

TEST(RenderHtml, IsOnePageWithoutScriptOrOutsideAssetsAndOneProfileLinePerSeries) {
  std::vector<BenchmarkSeries> series;
  BenchmarkRecord record;
  record.id = "base<1>";
  record.started = "2026-12-17T05:00:00.000Z";
  record.host = "host-a";
  record.harness = "v1";
  record.time_limit = 60;
  record.runs = 2;
  record.solver = SolverFile{"/p/solve", 10, std::string(64, 'e')};
  record.machine =
      MachineFacts{"Cpu <X>", 16, 8, 34359738368, "6.1.0", std::vector<double>{1, 2, 3}};
  record.pin_cpus = "auto";
  RunRecord measured = run("base<1>", "lc101", 10, 828.94, 10, 828.94);
  measured.cpu_user_s = 1.75;
  measured.cpu_system_s = 0.0;
  series.push_back({"base<1>",
                    {record},
                    table_of({measured, run("base<1>", "LC1_2_1", 21, 2700.0, 20, 2704.57)})});
  // A label's series lists its two benchmarks.
  BenchmarkRecord first = record;
  first.id = "n1";
  first.label = "new";
  first.host = "host-b";
  first.machine.reset();
  first.pin_cpus.reset();
  BenchmarkRecord second = first;
  second.id = "n2";
  series.push_back({"new", {first, second}, table_of({run("n1", "lc101", 10, 850.0, 10, 828.94)})});
  series.push_back({"empty", {}, InstanceTable{}});
  const SummaryPart all("", merged(series), 4);
  std::vector<SummaryPart> parts;
  parts.emplace_back("base<1> & co, 60 s per run", series[0].instances, 1);
  parts.emplace_back("new, 60 s per run", series[1].instances, 2);
  const std::string html = render_html(all, parts, series);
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
  EXPECT_NE(html.find("of 4 benchmarks, in 3 series:</p>"), std::string::npos);
  // The solver is named, and a label's benchmarks are listed under it.
  EXPECT_EQ(occurrences(html, "solver /p/solve (eeeeeeeeeeee)"), 3u);
  EXPECT_NE(html.find("<code>new</code><ul>\n<li><code>n1</code>: solver"), std::string::npos);
  EXPECT_NE(html.find("<li><code>n2</code>: solver"), std::string::npos);
  // Axis titles and a legend entry per series, in every plot.
  EXPECT_EQ(occurrences(html, ">Share of instances</text>"), 1u);
  EXPECT_EQ(occurrences(html, ">Distance gap to the BKS</text>"), 1u);
  EXPECT_EQ(occurrences(html, ">Mean runtime</text>"), 1u);
  EXPECT_EQ(occurrences(html, "class=\"legend\">new (host-b), 1 instances</text>"), 3u);
  EXPECT_EQ(occurrences(html, "class=\"legend\">base&lt;1&gt; (host-a), 2 instances</text>"), 3u);
  // Without trajectories no run has a primal integral, and the page says so instead of a plot.
  EXPECT_EQ(occurrences(html, "No run has a primal integral"), 1u);
  EXPECT_EQ(occurrences(html, "<polyline class=\"convergence\""), 0u);
  // A summary per part, under its heading: a row per instance and class of its own.
  EXPECT_EQ(occurrences(html, "<h2>Summary: base&lt;1&gt; &amp; co, 60 s per run</h2>"), 1u);
  EXPECT_EQ(occurrences(html, "<h2>Summary: new, 60 s per run</h2>"), 1u);
  EXPECT_EQ(occurrences(html, "<tr><td class=\"left\">"), (2u + 2u) + (1u + 1u));
  EXPECT_EQ(occurrences(html, "<td class=\"left worse\">WORSE</td>"), 2u + 2u);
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

TEST(RenderHtml, DrawsTheConvergenceOfEachBenchmarkWithTrajectoriesAndCountsFailedChecks) {
  RunRecord failed = run("checked", "lc102", 10, 828.94, 10, 828.94);
  failed.check = "task 3 is in no route";
  failed.error = "solution check failed: task 3 is in no route";
  BenchmarkRecord record;
  record.id = "checked";
  record.verify = true;
  std::vector<BenchmarkSeries> series;
  series.push_back(
      {"checked",
       {record},
       table_of({traced(run("checked", "lc101", 10, 828.94, 10, 828.94), 10, {{2, 10, 828.94}}),
                 failed})});
  series.push_back(
      {"later",
       {},
       table_of({traced(run("later", "lc101", 10, 828.94, 10, 828.94), 10, {{6, 10, 828.94}})})});
  series.push_back({"old", {}, table_of({run("old", "lc101", 10, 828.94, 10, 828.94)})});
  // The pooled view is the page's one part, as html gives it with --pool.
  std::vector<SummaryPart> parts;
  parts.emplace_back("", merged(series), 3);
  const std::string html = render_html(parts.front(), parts, series);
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
