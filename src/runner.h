#pragma once

// Running the solver: the record of one run, reading the solver's output, one child process
// per run, and the pool of workers that runs them all.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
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

// Runs the solver once and judges the run. Never fails: every outcome is a record.
RunResult run_solver(const SolverJob& job, const SolverSettings& settings);

// Runs every instance of the run list, printing the announcement and one progress line per
// arrival on `out`. Returns the records in arrival order, or an error when a worker thread
// cannot be started.
Result<std::vector<RunResult>> run_worker_pool(const std::vector<std::string>& run_list,
                                               const Args& args, const std::string& solver_path,
                                               const std::string& project_root, std::ostream& out);

}  // namespace sorvik
