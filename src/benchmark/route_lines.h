#pragma once

// The route lines of a solver's output, "Route <k>: <task> <task> ...": the solution the
// solver printed last, for SORVIK_VERIFY to check.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_result.h"

namespace sorvik {

// A solution as printed: its routes without the depot at their ends, routes without a task
// left out, and the first thing on its route lines that is no task of any solution.
struct PrintedSolution {
  Routes routes;
  std::vector<std::uint64_t> numbers;  // the printed <k> of each route, for messages
  std::optional<std::string> fault;
};

// More tasks than this in one solution is no solution of any instance the harness can run; the
// rest of such a solution is not kept, so that memory stays bounded whatever a solver prints.
inline constexpr std::size_t kMaxPrintedTasks = std::size_t{1} << 20;

// The route lines of one stream, a line at a time. A route line whose number is not greater
// than the one before starts a new solution; only the solution being printed is kept.
class RouteLines {
 public:
  // Takes `line` (a whole line, without its "\n") if it is a route line: "Route" at its very
  // start, blanks, the positive whole number <k>, blanks, ":".
  void read(std::string_view line);

  bool any() const { return first_number_.has_value(); }

 private:
  friend PrintedSolution printed_solution(RouteLines&& out, RouteLines&& err);

  void take_tasks(std::uint64_t number, std::string_view tasks);
  void add_fault(std::string text);

  PrintedSolution current_;
  std::size_t tasks_ = 0;
  std::optional<std::uint64_t> first_number_;
  std::optional<std::uint64_t> last_number_;
  bool restarted_ = false;  // a solution after the stream's first began
};

// The solution of the whole output, read as standard output's lines followed by standard
// error's: standard error's first solution carries on standard output's last one when its
// first route number is greater than the last one there.
PrintedSolution printed_solution(const RouteLines& out, const RouteLines& err);
// The same, taking the routes from the two instead of copying them: a solution may hold a
// million task numbers.
PrintedSolution printed_solution(RouteLines&& out, RouteLines&& err);

}  // namespace sorvik
