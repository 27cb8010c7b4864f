#pragma once

// Reading a solver run's output: the vehicles, the distance and the iteration counters, from
// the lines the solver prints on its two streams.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace sorvik {

// The numbers read from one run's output. A missing number stays distinct from zero.
struct SolverOutput {
  std::optional<std::int32_t> vehicles;
  std::optional<double> distance;
  std::optional<std::uint64_t> main_iters;
  std::optional<std::uint64_t> ges_runs;
  std::optional<std::uint64_t> ges_inner_iters;
};

// Reads a whole output text: standard output, "\n", standard error.
SolverOutput parse_solver_output(std::string_view text);

enum class OutputStream { kStandardOutput = 0, kStandardError = 1 };

// Reads a run's two output streams as their bytes arrive, in chunks cut anywhere, and gives
// what parse_solver_output gives for the text "standard output \n standard error" decoded as
// UTF-8. Only the unfinished line of each stream is kept: memory follows the longest line, not
// the amount of output.
class OutputReader {
 public:
  OutputReader();
  ~OutputReader();
  OutputReader(const OutputReader&) = delete;
  OutputReader& operator=(const OutputReader&) = delete;

  void feed(OutputStream stream, std::string_view bytes);
  // The stream has ended; its last line counts even without a final "\n".
  void finish(OutputStream stream);
  // Call once both streams have finished.
  SolverOutput result() const;

 private:
  struct Streams;
  std::unique_ptr<Streams> streams_;
};

}  // namespace sorvik
