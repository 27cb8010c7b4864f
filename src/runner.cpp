#include "runner.h"

namespace sorvik {

// Stand-in until the solver runs land: nothing is run.

SolverOutput parse_solver_output(std::string_view) { return {}; }

RunResult run_solver(const SolverJob&, const SolverSettings&) { return {}; }

Result<std::vector<RunResult>> run_worker_pool(const std::vector<std::string>&, const Args&,
                                               const std::string&, const std::string&,
                                               std::ostream&) {
  return std::vector<RunResult>{};
}

}  // namespace sorvik
