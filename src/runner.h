#pragma once

// Running the solver: the record of one run, reading the solver's output, one child process
// per run, and the pool of workers that runs them all.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "command_line.h"

namespace sorvik {

// The outcome of one solver run. A missing number stays distinct from zero.
struct RunResult {
  std::string name;
  std::optional<std::int32_t> vehicles;
  std::optional<double> distance;
  std::optional<std::uint64_t> main_iters;
  std::optional<std::uint64_t> ges_runs;
  std::optional<std::uint64_t> ges_inner_iters;
  double runtime_s = 0.0;
  std::optional<std::string> error;  // absent exactly when the run succeeded
};

// The numbers read from one run's output.
struct SolverOutput {
  std::optional<std::int32_t> vehicles;
  std::optional<double> distance;
  std::optional<std::uint64_t> main_iters;
  std::optional<std::uint64_t> ges_runs;
  std::optional<std::uint64_t> ges_inner_iters;
};

// Reads a whole output text: standard output, "\n", standard error.
SolverOutput parse_solver_output(std::string_view text);

enum class OutputStream { standard_output = 0, standard_error = 1 };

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

struct SolverJob {
  std::string instance_path;
  std::uint64_t seed = 0;
};

// The same for every run of one program run.
struct SolverSettings {
  std::string solver_path;
  std::uint64_t time_limit = 0;
  std::string initial_method;
  std::string project_root;  // the working directory of every run
};

// Runs the solver once and judges the run. Never fails: every outcome is a record, an internal
// error of our own (such as running out of memory) included.
RunResult run_solver(const SolverJob& job, const SolverSettings& settings);

// Runs every instance of the run list, printing the announcement and one progress line per
// arrival on `out`. Returns the records in arrival order, or an error when a worker thread
// cannot be started. Once `out` fails, no further run starts; the running ones are waited for.
Result<std::vector<RunResult>> run_worker_pool(const std::vector<std::string>& run_list,
                                               const Args& args, const std::string& solver_path,
                                               const std::string& project_root, std::ostream& out);

// The two things the pool does that tests replace: running one job and starting a thread.
struct PoolHooks {
  std::function<RunResult(const SolverJob&, const SolverSettings&)> run_job = run_solver;
  std::function<std::thread(std::function<void()>)> start_thread =
      [](std::function<void()> body) { return std::thread(std::move(body)); };
};

Result<std::vector<RunResult>> run_worker_pool(const std::vector<std::string>& run_list,
                                               const Args& args, const std::string& solver_path,
                                               const std::string& project_root, std::ostream& out,
                                               const PoolHooks& hooks);

}  // namespace sorvik
