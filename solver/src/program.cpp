/*
 * Runs the solver from raw arguments to exit code, as a chain of stages that stops at the first
 * failure. Bad options or an instance that cannot be read end it before any search starts, and the
 * final report is written only once check_solution has accepted the routes and distance. Pairs
 * found during the search and the report share `out`, while diagnostics go to `err`.
 */
#include "program.h"

#include "checker.h"
#include "cli.h"
#include "instance.h"
#include "report.h"
#include "solve.h"

namespace dravon {

int run_program(const std::vector<std::string>& args, const char* ges_threads,
                const char* max_iterations, Clock::time_point started, std::ostream& out,
                std::ostream& err) {
  const Result<Options> options = parse_options(args, ges_threads, max_iterations);
  if (!options.ok()) {
    err << options.error();
    return kExitUsage;
  }
  const Result<Instance> instance = read_instance(options.value().instance_path);
  if (!instance.ok()) {
    err << "dravon: " << instance.error() << "\n";
    return kExitUsage;
  }
  // Each better plan is printed as it is found, so that a harness knows when it was; the final
  // lines below are the result.
  const SolveSettings settings{options.value().method,
                               options.value().seed,
                               options.value().time_limit_seconds,
                               options.value().max_iterations,
                               started,
                               &out};
  const SolveOutcome outcome = solve(instance.value(), settings);
  // Progress for whoever watches standard error; the harness reads only standard output.
  err << "dravon: " << method_name(settings.method)
      << " construction: " << outcome.constructed_routes << " routes, length "
      << outcome.constructed_distance << "; route minimisation: " << outcome.minimised_routes
      << " routes at " << outcome.minimisation_seconds << " s\n";
  // Pairs offered during the search are already on `out` by now, so a rejection holds back only
  // the report.
  const Result<Done> checked = check_solution(instance.value(), outcome.routes, outcome.distance);
  if (!checked.ok()) {
    err << "dravon: internal error, the solution fails its own check: " << checked.error() << "\n";
    return kExitBadSolution;
  }
  // Too many routes is no failure here: the report still follows and the exit code stays the same.
  if (static_cast<int>(outcome.routes.size()) > instance.value().vehicles) {
    err << "dravon: warning: " << outcome.routes.size() << " routes exceed the fleet of "
        << instance.value().vehicles << "\n";
  }
  out << format_report(outcome);
  out.flush();
  // Tested after the flush, so that a write error that surfaces only when buffered text goes out
  // still changes the exit code.
  return out ? kExitSuccess : kExitInternal;
}

}  // namespace dravon
