/*
 * Runs the whole program in-process through run_program and judges it by its exit code and its two
 * output streams. A good run is split into lines, from which the improvement pairs and the routes
 * are read back, and the routes then go through the same checker the solver code uses. Failing
 * runs must end with the usage code, name the cause on the error stream and leave the output
 * stream empty.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "checker.h"
#include "program.h"
#include "routes.h"
#include "test_support.h"

namespace dravon {
namespace {

// What one run leaves behind. The code starts at -1 and is overwritten by run.
struct ProgramRun {
  int code = -1;
  std::string out;
  std::string err;
};

// The budget stands in for DRAVON_MAX_ITERATIONS and is passed as text, so a test can also hand in
// a malformed one. Five steps keep a run short and paced by step counts instead of the clock.
ProgramRun run(const std::vector<std::string>& args, const char* budget = "5") {
  std::ostringstream out;
  std::ostringstream err;
  ProgramRun result;
  result.code = run_program(args, "1", budget, Clock::now(), out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

// A final newline yields no extra empty line, so indexes count printed lines only.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Reads the routes back from the printed report, the way the harness would.
RouteList parse_routes(const std::vector<std::string>& lines) {
  RouteList routes;
  for (const std::string& line : lines) {
    if (line.rfind("Route ", 0) != 0) {
      continue;
    }
    // Reading starts behind the colon, so the route's own number is not taken for a task: "Route
    // 1: 5 3" gives {5, 3}.
    std::istringstream fields(line.substr(line.find(':') + 1));
    // Added before any task is read, so a route printed without tasks still counts and the checker
    // can reject it.
    routes.emplace_back();
    for (int task = 0; fields >> task;) {
      routes.back().push_back(task);
    }
  }
  return routes;
}

// The pairs printed while the search ran: the lines before the final report.
std::vector<std::pair<int, double>> improvements(const std::vector<std::string>& lines,
                                                 std::size_t report) {
  std::vector<std::pair<int, double>> pairs;
  // Lines come in twos: with report = 6, i takes 0, 2 and 4. Testing i + 1 keeps the second line
  // of a pair inside the range.
  for (std::size_t i = 0; i + 1 < report; i += 2) {
    EXPECT_EQ(lines[i].rfind("Vehicles: ", 0), 0U) << lines[i];
    EXPECT_EQ(lines[i + 1].rfind("Distance: ", 0), 0U) << lines[i + 1];
    // Both labels are ten characters long, so the number starts at index 10.
    pairs.emplace_back(std::stoi(lines[i].substr(10)), std::stod(lines[i + 1].substr(10)));
  }
  return pairs;
}

TEST(Program, PrintsEachImprovementAsItComesThenACheckedReportThatReadsBack) {
  const ProgramRun result = run({testing::data_path("lc101.txt"), "20", "42", "legacy"});
  ASSERT_EQ(result.code, kExitSuccess) << result.err;
  const std::vector<std::string> lines = lines_of(result.out);
  std::size_t report = 0;
  // If no line matches, report ends at lines.size() and the size assertion below stops the test.
  while (report < lines.size() && lines[report].find(" iterations in ") == std::string::npos) {
    ++report;
  }
  // Must be fatal: report is unsigned, and report - 2 would wrap around below.
  ASSERT_GE(report, 2U);
  ASSERT_GE(lines.size(), report + 3);
  EXPECT_EQ(lines[report - 2].rfind("Vehicles: ", 0), 0U);
  EXPECT_EQ(lines[report - 1].rfind("Distance: ", 0), 0U);
  EXPECT_EQ(lines[report + 1].rfind("GES_TOTAL: runs=", 0), 0U);

  // Each improvement is better than the one before, and the last is the result.
  const std::vector<std::pair<int, double>> pairs = improvements(lines, report - 2);
  ASSERT_FALSE(pairs.empty());
  for (std::size_t i = 1; i < pairs.size(); ++i) {
    EXPECT_TRUE(pairs[i].first < pairs[i - 1].first ||
                (pairs[i].first == pairs[i - 1].first && pairs[i].second < pairs[i - 1].second))
        << i;
  }
  EXPECT_EQ(pairs.back().first, std::stoi(lines[report - 2].substr(10)));
  // The search's own running distance is compared with the recomputed one, so the tolerance is
  // wider than a single rounding to four decimals.
  EXPECT_NEAR(pairs.back().second, std::stod(lines[report - 1].substr(10)), 0.00015);

  const RouteList routes = parse_routes(lines);
  EXPECT_EQ(lines[report - 2], "Vehicles: " + std::to_string(routes.size()));
  const Instance instance = testing::load_lc101();
  const double recomputed = route_list_distance(instance, routes);
  // Given the recomputed distance, the checker can only object to the routes; the printed figure
  // is compared separately below.
  const Result<Done> status = check_solution(instance, routes, recomputed);
  EXPECT_TRUE(status.ok()) << status.error();
  // The printed figure is the recomputed one to four decimals.
  EXPECT_NEAR(std::stod(lines[report - 1].substr(10)), recomputed, 0.00005);
}

TEST(Program, ExitsWithUsageOnBadArguments) {
  const std::vector<std::vector<std::string>> cases = {
      {"only-one"},
      {testing::data_path("lc101.txt"), "ten", "42", "legacy"},
      {testing::data_path("lc101.txt"), "10", "seed", "legacy"},
      {testing::data_path("lc101.txt"), "10", "42", "nosuch"},
  };
  for (const std::vector<std::string>& args : cases) {
    // The first case has a single argument, so the others must not be indexed for it.
    SCOPED_TRACE(args.size() > 1 ? args[1] + " " + args[2] + " " + args[3] : args[0]);
    const ProgramRun result = run(args);
    EXPECT_EQ(result.code, kExitUsage);
    EXPECT_NE(result.err.find("usage: dravon"), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
}

TEST(Program, ExitsWithFileAndLineOnBadInstance) {
  const ProgramRun missing = run({"/nonexistent/x.txt", "1", "1", "legacy"});
  EXPECT_EQ(missing.code, kExitUsage);
  EXPECT_NE(missing.err.find("/nonexistent/x.txt"), std::string::npos) << missing.err;
  EXPECT_TRUE(missing.out.empty());

  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "dravon_bad_instance.txt";
  {
    std::ofstream out(path, std::ios::binary);
    out << "2\t10\t1\n0\t0\t0\t0\t0\t100\t0\t0\t0\n1\t10\t0\t5\t0\t100\t0\t0\n";
  }
  const ProgramRun malformed = run({path.string(), "1", "1", "legacy"});
  // Removed before the expectations, so a failed one leaves no file behind.
  std::filesystem::remove(path);
  EXPECT_EQ(malformed.code, kExitUsage);
  EXPECT_NE(malformed.err.find(path.string() + ":3: expected 9 fields"), std::string::npos)
      << malformed.err;
  EXPECT_TRUE(malformed.out.empty());

  // The arguments are good here, which leaves the budget as the only cause of failure.
  const ProgramRun bad_budget = run({testing::data_path("lc101.txt"), "1", "1", "legacy"}, "-4");
  EXPECT_EQ(bad_budget.code, kExitUsage);
  EXPECT_NE(bad_budget.err.find("DRAVON_MAX_ITERATIONS"), std::string::npos) << bad_budget.err;
}

}  // namespace
}  // namespace dravon
