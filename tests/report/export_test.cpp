/*
 * Checks the export of run records as CSV, Markdown, JSON and trajectory points, and the escaping
 * of single fields. Two sample runs drive the export tests: a failed one full of text and numbers
 * that are hard to write, and a successful one derived from it. They pass through a RunExporter
 * into a string, by add for each run and then end, and the text is compared with literals or
 * parsed again. A change to the failed sample therefore reaches the expected output of several
 * tests.
 */
#include "report/export.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace sorvik {
namespace {

RunRecord sample_run() {
  // std::get throws if the line parses to another kind of record. The seed is the largest 64-bit
  // value, the distance is the string nan because JSON has no such number, and the text fields
  // hold commas, quotes, line breaks and a pipe.
  const RunRecord run = std::get<RunRecord>(parse_journal_line(
      R"({"type":"run","benchmark":"b1","index":0,"instance":"/p/a,b.txt",)"
      R"("instance_sha256":null,"name":"a,b","key":"a,b","group":"A,B","seed":18446744073709551615,)"
      R"("time_limit":60,"initial_method":"default","solver_sha256":"ff","exit_code":-1,)"
      R"("vehicles":null,"distance":"nan","main_iters":null,"ges_runs":null,)"
      R"("ges_inner_iters":null,"runtime_s":0.30000000000000004,"error":"killed by \"SIGKILL\"",)"
      R"("bks_vehicles":null,"bks_distance":null,"status":"FAILED",)"
      R"("stderr_tail":"line 1\r\nline 2 | *x* <b>\n","resumed":true,"resumed_from":"b0",)"
      R"("finished":"2026-12-17T05:00:00.123Z","cpu_user_s":0.25,"cpu_system_s":0.5,)"
      R"("max_rss_kib":10240,"over_time":true,"check":"no routes printed",)"
      R"("checked_distance":null,"routes":[],"trajectory":[[0.5,11,"inf"]]})"));
  return run;
}

// A successful run with a best known solution, so that it has a primal integral: the cap for
// half the limit, then 5%, so 7.5.
RunRecord converging_run() {
  RunRecord run = sample_run();
  // The copy starts as a failed run, so the error has to go and the result fields have to be
  // filled; the benchmark, the seed and the 60 s limit stay.
  run.error.reset();
  run.status = "WORSE";
  run.vehicles = 10;
  run.distance = 105.0;
  run.bks_vehicles = 10;
  run.bks_distance = 100.0;
  run.check = "ok";
  run.checked_distance = 105.00000000000001;
  run.routes = Routes{{1, 2}, {3, 4}};
  // The first point is shorter than the best known distance but has 11 vehicles against 10, so the
  // gap stays at the cap of 10% until 30 s: (30 * 10 + 30 * 5) / 60 = 7.5.
  run.trajectory = std::vector<TrajectoryPoint>{{0.1, 11, 90.5}, {30, 10, 105.0}};
  return run;
}

std::string exported(ExportFormat format, const std::vector<RunRecord>& runs,
                     const std::optional<std::string>& label = std::nullopt) {
  std::ostringstream out;
  RunExporter exporter(format, out);
  for (const RunRecord& run : runs) {
    exporter.add(run, label);
  }
  // Comes after the last run and before the text is read. With no runs, no add precedes it, and
  // the output must still be complete.
  exporter.end();
  return out.str();
}

TEST(CsvField, QuotesOnlyWhatNeedsQuotingAndDoublesQuotes) {
  struct Case {
    const char* text;
    const char* field;
  };
  // A lone carriage return needs quotes as much as a line feed does, whereas leading and trailing
  // spaces do not.
  const Case cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {" spaced ", " spaced "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(csv_field(c.text), c.field);
  }
}

TEST(MarkdownCell, EscapesWhatATableRendererWouldActOn) {
  struct Case {
    const char* text;
    const char* cell;
  };
  // A CRLF pair becomes one break, not two, and a backslash is itself escaped so that it cannot
  // cancel the escape after it.
  const Case cases[] = {
      {"lc101", "lc101"},         {"LC1_2_1", "LC1\\_2\\_1"},
      {"a|b", "a\\|b"},           {"x\r\ny\nz", "x<br>y<br>z"},
      {"<b>&", "&lt;b&gt;&amp;"}, {"*[`\\`]*", "\\*\\[\\`\\\\\\`\\]\\*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(markdown_cell(c.text), c.cell);
  }
}

TEST(RunExport, CsvHasAHeaderCrlfLineEndsAndEmptyNulls) {
  const std::string csv = exported(ExportFormat::kCsv, {sample_run()});
  // Nulls are empty fields while nan is written out, and line breaks inside a quoted field are
  // kept as they are. The row ends in a comma because pi, the last column, is empty for this run.
  const std::string expected =
      "benchmark,label,index,instance,instance_sha256,name,key,group,seed,time_limit,"
      "initial_method,solver_sha256,exit_code,vehicles,distance,main_iters,ges_runs,"
      "ges_inner_iters,runtime_s,error,bks_vehicles,bks_distance,status,stderr_tail,resumed,"
      "resumed_from,finished,cpu_user_s,cpu_system_s,max_rss_kib,over_time,cpu,check,"
      "checked_distance,routes,trajectory,pi\r\n"
      "b1,,0,\"/p/a,b.txt\",,\"a,b\",\"a,b\",\"A,B\",18446744073709551615,60,default,ff,-1,,nan,,,"
      ",0.30000000000000004,\"killed by \"\"SIGKILL\"\"\",,,FAILED,\"line 1\r\nline 2 | *x* "
      "<b>\n\",true,b0,2026-12-17T05:00:00.123Z,0.25,0.5,10240,true,,no routes "
      "printed,,[],\"[[0.5,11,\"\"inf\"\"]]\",\r\n";
  EXPECT_EQ(csv, expected);
  EXPECT_TRUE(exported(ExportFormat::kCsv, {sample_run()}, "new, \"tuned\"")
                  .find("\r\nb1,\"new, \"\"tuned\"\"\",0,") != std::string::npos);
  const std::string converging = exported(ExportFormat::kCsv, {converging_run()});
  // The trajectory is JSON text within one field, so 30 seconds reads 30.0 here; the points export
  // writes the same value as 30.
  EXPECT_TRUE(converging.ends_with(
      ",ok,105.00000000000001,\"[[1,2],[3,4]]\",\"[[0.1,11,90.5],[30.0,10,105.0]]\",7.5\r\n"))
      << converging;
}

// The first `count` lines of `text`, each with its line end.
std::string first_lines(const std::string& text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < count && end != std::string::npos; ++i) {
    // Each search starts just past the previous line end. If the text has fewer lines than asked
    // for, end becomes npos and substr returns the whole text.
    end = text.find('\n', end);
    end = end == std::string::npos ? end : end + 1;
  }
  return text.substr(0, end);
}

TEST(RunExport, WithoutRunsIsTheHeaderOfAnExportWithRuns) {
  struct Case {
    ExportFormat format;
    std::size_t header_lines;
  };
  // The Markdown header is two lines, the column names and the rule below them. JSON has no
  // header, so it is checked separately after the loop.
  const Case cases[] = {
      {ExportFormat::kCsv, 1},
      {ExportFormat::kMarkdown, 2},
      {ExportFormat::kPoints, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    // With two runs, a header written once per run would be noticed; the search for a repeat
    // starts at offset 1 to step over the header at the beginning.
    const std::string with_runs = exported(c.format, {converging_run(), converging_run()});
    EXPECT_EQ(exported(c.format, {}), first_lines(with_runs, c.header_lines));
    // The header once, however many runs follow.
    EXPECT_EQ(with_runs.find(first_lines(with_runs, 1), 1), std::string::npos);
  }
  EXPECT_EQ(exported(ExportFormat::kJson, {}), "[]\n");
}

TEST(RunExport, PointsAreOneCsvRowPerPointOfEveryTrajectory) {
  RunRecord old = converging_run();
  old.trajectory.reset();  // written before trajectories were: no rows
  // A failed run still contributes its points: one row from the first run, none from the second,
  // two from the third.
  EXPECT_EQ(exported(ExportFormat::kPoints, {sample_run(), old, converging_run()}, "new, fast"),
            "benchmark,label,index,name,seed,t,vehicles,distance\r\n"
            "b1,\"new, fast\",0,\"a,b\",18446744073709551615,0.5,11,inf\r\n"
            "b1,\"new, fast\",0,\"a,b\",18446744073709551615,0.1,11,90.5\r\n"
            "b1,\"new, fast\",0,\"a,b\",18446744073709551615,30,10,105\r\n");
}

TEST(RunExport, JsonIsOneArrayOfRunObjectsThatReadBackToTheSameValues) {
  RunRecord second = sample_run();
  second.distance = 828.9400000000002;
  second.vehicles = 10;
  second.resumed = false;
  second.resumed_from.reset();
  const std::string json = exported(ExportFormat::kJson, {sample_run(), second}, "ñ \"x\"");
  const nlohmann::json parsed = nlohmann::json::parse(json);
  ASSERT_TRUE(parsed.is_array());
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[0]["distance"], "nan");
  // A double cannot hold 2^64 - 1, so this fails if the seed passes through one on the way.
  EXPECT_EQ(parsed[0]["seed"].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(parsed[0]["vehicles"], nullptr);
  EXPECT_EQ(parsed[0]["stderr_tail"], "line 1\r\nline 2 | *x* <b>\n");
  EXPECT_EQ(parsed[0]["resumed"], true);
  EXPECT_EQ(parsed[1]["distance"].get<double>(), 828.9400000000002);
  EXPECT_EQ(parsed[1]["vehicles"], 10);
  EXPECT_EQ(parsed[1]["resumed_from"], nullptr);
  EXPECT_EQ(parsed[1]["label"], "ñ \"x\"");
  EXPECT_EQ(nlohmann::json::parse(exported(ExportFormat::kJson, {second}))[0]["label"], nullptr);
  EXPECT_EQ(parsed[0]["pi"], nullptr);
  EXPECT_EQ(parsed[0]["check"], "no routes printed");
  EXPECT_EQ(parsed[0]["trajectory"], nlohmann::json::parse(R"([[0.5,11,"inf"]])"));
  std::vector<std::string> keys;
  for (const auto& item : parsed[1].items()) {
    keys.push_back(item.key());
  }
  std::vector<std::string> names(export_field_names().begin(), export_field_names().end());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(keys, names);  // every field and pi, nothing else (nlohmann lists keys sorted)
  EXPECT_EQ(exported(ExportFormat::kJson, {}), "[]\n");

  const nlohmann::json converging =
      nlohmann::json::parse(exported(ExportFormat::kJson, {converging_run()}))[0];
  EXPECT_EQ(converging["pi"].get<double>(), 7.5);
  EXPECT_EQ(converging["routes"], nlohmann::json::parse("[[1,2],[3,4]]"));
  EXPECT_EQ(converging["trajectory"][1][0].get<double>(), 30.0);
  EXPECT_EQ(converging["checked_distance"].get<double>(), 105.00000000000001);
}

TEST(RunExport, MarkdownIsATableWithOneRowPerRun) {
  const std::string markdown = exported(ExportFormat::kMarkdown, {sample_run()});
  std::istringstream lines(markdown);
  std::string header;
  std::string rule;
  std::string row;
  std::getline(lines, header);
  std::getline(lines, rule);
  std::getline(lines, row);
  EXPECT_TRUE(header.starts_with("| benchmark | label | index | instance |")) << header;
  // The lambda builds one rule cell per exported field, so the expected rule grows with the field
  // list.
  EXPECT_EQ(
      rule, "|" + [] {
        std::string cells;
        for (std::size_t i = 0; i < export_field_names().size(); ++i) {
          cells += " --- |";
        }
        return cells;
      }());
  EXPECT_NE(row.find("| killed by \"SIGKILL\" |"), std::string::npos) << row;
  EXPECT_NE(row.find("| line 1<br>line 2 \\| \\*x\\* &lt;b&gt;<br> |"), std::string::npos) << row;
  std::string rest;
  // Line breaks in a field must not split its row: after the header, the rule and one row there is
  // nothing left to read.
  EXPECT_FALSE(std::getline(lines, rest));
}

}  // namespace
}  // namespace sorvik
