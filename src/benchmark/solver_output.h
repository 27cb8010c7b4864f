#pragma once

// Reading a solver run's output: the vehicles, the distance and the iteration counters, from
// the lines the solver prints on its two streams; the pairs it printed over time; and, when
// asked, the solution its route lines printed.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "benchmark/route_lines.h"
#include "core/run_result.h"

namespace sorvik {

// The numbers read from one run's output. A missing number stays distinct from zero.
struct SolverOutput {
  std::optional<std::int32_t> vehicles;
  std::optional<double> distance;
  std::optional<std::uint64_t> main_iters;
  std::optional<std::uint64_t> ges_runs;
  std::optional<std::uint64_t> ges_inner_iters;
  // The distance as printed, trimmed: its last digit tells the precision it was printed with.
  std::optional<std::string> distance_text = std::nullopt;
  // A point each time a Distance: line was read while the pair was known (see RunResult).
  std::vector<TrajectoryPoint> trajectory = {};
  std::optional<PrintedSolution> solution = std::nullopt;  // with ReadRoutes::kYes only
};

// Whether the route lines are read too: only a check needs them.
enum class ReadRoutes { kNo, kYes };

// Reads a whole output text: standard output, "\n", standard error.
SolverOutput parse_solver_output(std::string_view text, ReadRoutes routes = ReadRoutes::kNo);

enum class OutputStream { kStandardOutput = 0, kStandardError = 1 };

// Reads a run's two output streams as their bytes arrive, in chunks cut anywhere, and gives
// what parse_solver_output gives for the text "standard output \n standard error" decoded as
// UTF-8 (but for the times of the trajectory). Of the text only the unfinished line of each
// stream is kept, and of what it printed the bounded trajectory and the solution being printed:
// memory follows the longest line and the largest solution, not the amount of output.
class OutputReader {
 public:
  explicit OutputReader(ReadRoutes routes = ReadRoutes::kNo);
  ~OutputReader();
  OutputReader(const OutputReader&) = delete;
  OutputReader& operator=(const OutputReader&) = delete;

  // `seconds`: when the bytes were read, since the solver was started; the times of the
  // trajectory's points.
  void feed(OutputStream stream, std::string_view bytes, double seconds = 0.0);
  // The stream has ended; its last line counts even without a final "\n".
  void finish(OutputStream stream);
  // Call once both streams have finished.
  SolverOutput result() const&;
  // The same, taking the printed routes instead of copying them.
  SolverOutput result() &&;

 private:
  struct Streams;
  SolverOutput without_solution() const;
  std::unique_ptr<Streams> streams_;
};

}  // namespace sorvik
