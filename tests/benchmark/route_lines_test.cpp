/*
 * Feeds printed lines to one RouteLines reader per output stream, merges the two readers with
 * printed_solution and compares the routes, their numbers and the first fault with expected
 * results. The table tests go through solution_of and expect_solution. They cover the grammar of a
 * single line first, then how successive numbers split the output into solutions, of which the
 * last one counts. The bound test calls the reader directly, since its long line is built in a
 * loop.
 */
#include "benchmark/route_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvik {
namespace {

// The solution of standard output's lines `out`, then standard error's `err`.
PrintedSolution solution_of(const std::vector<std::string>& out,
                            const std::vector<std::string>& err = {}) {
  // Each stream needs its own reader, because the merge depends on whether standard error
  // restarted its numbering by itself. With 1 on standard output and 2, 1, 3 on standard error,
  // only the routes from the second 1 onwards remain.
  RouteLines out_lines;
  RouteLines err_lines;
  for (const std::string& line : out) {
    out_lines.read(line);
  }
  for (const std::string& line : err) {
    err_lines.read(line);
  }
  return printed_solution(out_lines, err_lines);
}

// routes[i] was printed under numbers[i], so a route dropped for having no task must leave no
// number either. An empty fault in the tables means that none is expected.
struct Expected {
  Routes routes;
  std::vector<std::uint64_t> numbers;
  std::optional<std::string> fault;
};

void expect_solution(const PrintedSolution& solution, const Expected& expected) {
  EXPECT_EQ(solution.routes, expected.routes);
  EXPECT_EQ(solution.numbers, expected.numbers);
  EXPECT_EQ(solution.fault, expected.fault);
}

// A bad word is skipped and reading goes on: "5 x 7 y" keeps 5 and 7, and the fault names x, not
// y. One 0 may open a route and one may close it, so in "0 0 5" the second 0 already counts as
// inside. Long words are cut to 32 characters plus dots in the message.
TEST(RouteLines, TheGrammarOfOneLine) {
  const struct {
    const char* line;
    Expected expected;
  } cases[] = {
      {"Route 1: 5 3 7", {{{5, 3, 7}}, {1}, {}}},
      {"Route 1 : 5 3 7", {{{5, 3, 7}}, {1}, {}}},
      {"Route\t12\t:\t5\t3\r", {{{5, 3}}, {12}, {}}},
      {"Route 1: 0 5 3 0", {{{5, 3}}, {1}, {}}},
      {"Route 1: 0 5", {{{5}}, {1}, {}}},
      {"Route 1: +5 7", {{{5, 7}}, {1}, {}}},
      // A route without a task is no route.
      {"Route 1:", {{}, {}, {}}},
      {"Route 1: 0 0", {{}, {}, {}}},
      {"Route 1: 0", {{}, {}, {}}},
      // Not route lines: read as log.
      {" Route 1: 5", {{}, {}, {}}},
      {"Route1: 5", {{}, {}, {}}},
      {"Routes 1: 5", {{}, {}, {}}},
      {"Route 0: 5", {{}, {}, {}}},
      {"Route -1: 5", {{}, {}, {}}},
      {"Route x: 5", {{}, {}, {}}},
      {"Route 1 5 3", {{}, {}, {}}},
      {"route 1: 5", {{}, {}, {}}},
      // Faults of the solution, the first one named.
      {"Route 2: 5 x 7 y", {{{5, 7}}, {2}, "route 2: 'x' is not a task number"}},
      {"Route 2: 5 3.0", {{{5}}, {2}, "route 2: '3.0' is not a task number"}},
      {"Route 2: 5 0 7", {{{5, 7}}, {2}, "route 2 has the depot 0 inside it"}},
      {"Route 2: 0 0 5", {{{5}}, {2}, "route 2 has the depot 0 inside it"}},
      {"Route 2: -4", {{{-4}}, {2}, {}}},  // a whole number: the check says it is no task
      {"Route 2: 99999999999999999999",
       {{}, {}, "route 2: task '99999999999999999999' is beyond any instance"}},
      {"Route 2: 5 0123456789012345678901234567890123456789x",
       {{{5}}, {2}, "route 2: '01234567890123456789012345678901...' is not a task number"}},
      {"Route 2: \xff", {{}, {}, "route 2: '\xef\xbf\xbd' is not a task number"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    expect_solution(solution_of({c.line}), c.expected);
  }
}

// Numbers must rise strictly within a solution, but gaps are fine. A restart discards the earlier
// routes together with their fault. A route without tasks is not kept, yet its number counts:
// after "Route 2:", the line "Route 2: 3" starts afresh and route 1 is gone.
TEST(RouteLines, ANumberNotGreaterThanTheOneBeforeStartsANewSolution) {
  const struct {
    const char* label;
    std::vector<std::string> out;
    std::vector<std::string> err;
    Expected expected;
  } cases[] = {
      {"one solution", {"Route 1: 1 2", "Route 2: 3 4"}, {}, {{{1, 2}, {3, 4}}, {1, 2}, {}}},
      {"numbers may skip", {"Route 1: 1 2", "Route 5: 3 4"}, {}, {{{1, 2}, {3, 4}}, {1, 5}, {}}},
      {"the last of two",
       {"Route 1: 1 2", "Route 2: 3 4", "Vehicles: 2", "Route 1: 3 4 1 2"},
       {},
       {{{3, 4, 1, 2}}, {1}, {}}},
      {"the same number again", {"Route 3: 1 2", "Route 3: 3 4"}, {}, {{{3, 4}}, {3}, {}}},
      {"a fault belongs to its solution", {"Route 1: x", "Route 1: 1 2"}, {}, {{{1, 2}}, {1}, {}}},
      {"an empty route still numbers",
       {"Route 1: 1", "Route 2:", "Route 2: 3"},
       {},
       {{{3}}, {2}, {}}},
      {"standard error's solution comes last",
       {"Route 1: 1 2"},
       {"Route 1: 3 4"},
       {{{3, 4}}, {1}, {}}},
      {"standard error carries on standard output's solution",
       {"Route 1: 1 2"},
       {"Route 2: 3 4"},
       {{{1, 2}, {3, 4}}, {1, 2}, {}}},
      {"but not once it started one of its own",
       {"Route 1: 1 2"},
       {"Route 2: 3 4", "Route 1: 5 6", "Route 3: 7"},
       {{{5, 6}, {7}}, {1, 3}, {}}},
      {"standard output's fault carries over",
       {"Route 1: 1 x"},
       {"Route 2: 3 y"},
       {{{1}, {3}}, {1, 2}, "route 1: 'x' is not a task number"}},
      {"no route lines on standard error", {"Route 1: 1 2"}, {"log"}, {{{1, 2}}, {1}, {}}},
      {"none anywhere", {"Vehicles: 2"}, {}, {{}, {}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    expect_solution(solution_of(c.out, c.err), c.expected);
  }
}

TEST(RouteLines, KeepsNoMoreThanItsBoundOfTasks) {
  RouteLines lines;
  std::string route = "Route 1:";
  // Counting from 1 up to and including the bound fills it exactly, so the 8 on the next line is
  // the first task too many.
  for (std::size_t task = 1; task <= kMaxPrintedTasks; ++task) {
    route += " 7";
  }
  lines.read(route);
  lines.read("Route 2: 8 9");
  const PrintedSolution solution = printed_solution(lines, RouteLines{});
  // The bound holds across routes: route 2 is not even kept as an empty one. The assertion stops
  // the test before routes[0] could be read from an empty list.
  ASSERT_EQ(solution.routes.size(), 1u);
  EXPECT_EQ(solution.routes[0].size(), kMaxPrintedTasks);
  EXPECT_EQ(solution.fault, "more than " + std::to_string(kMaxPrintedTasks) + " tasks printed");
}

}  // namespace
}  // namespace sorvik
