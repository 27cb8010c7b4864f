// benchmark_sorvik: runs the solver over a selection of instances and reports how each run
// compares with the best known solutions.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bks.h"
#include "command_line.h"
#include "instances.h"
#include "platform/os.h"
#include "platform/output.h"
#include "platform/text.h"
#include "report.h"
#include "runner.h"

namespace sorvik {
namespace {

constexpr std::string_view kProjectRoot = SORVIK_PROJECT_ROOT;

int fail(std::string_view message) {
  const std::string line = "[error] " + std::string(message) + "\n";
  // Nothing sensible is left to do if standard error is gone too.
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  return 2;
}

// Flushes what is buffered; a broken standard output ends the program like any fatal error.
bool output_broken(std::ostream& out, const FdStreamBuf& buffer) {
  out.flush();
  return buffer.error() != 0;
}

int fail_output(const FdStreamBuf& buffer) {
  return fail("failed to write to standard output: " + os_error_text(buffer.error()));
}

// Arguments are used as UTF-8 text; invalid sequences become U+FFFD rather than an error.
std::vector<std::string> read_arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    arguments.push_back(utf8_lossy(argv[i]));
  }
  return arguments;
}

bool any_failed(const std::vector<RunResult>& results) {
  return std::any_of(results.begin(), results.end(),
                     [](const RunResult& run) { return run.error.has_value(); });
}

int run(int argc, char** argv) {
  FdStreamBuf stdout_buffer(STDOUT_FILENO);
  std::ostream out(&stdout_buffer);
  const std::string root(kProjectRoot);

  ParseOutcome parsed = parse_args(read_arguments(argc, argv), out);
  if (std::holds_alternative<HelpShown>(parsed)) {
    return output_broken(out, stdout_buffer) ? fail_output(stdout_buffer) : 0;
  }
  if (const Error* error = std::get_if<Error>(&parsed)) {
    return fail(error->message);
  }
  const Args& args = std::get<Args>(parsed);

  Result<std::vector<std::string>> run_list = resolve_instances(root, args.instances, args.groups);
  if (!run_list.ok()) {
    return fail(run_list.error());
  }
  // Checked before the solver is looked at: with nothing to run, a missing solver is no news.
  if (run_list.value().empty()) {
    return fail("No instances selected");
  }

  const Result<std::string> solver_path = prepare_solver(root, args.bin, args.release, out);
  if (!solver_path.ok()) {
    return fail(solver_path.error());
  }

  const std::string bks_path = resolve_project_path(root, args.bks_file);
  const Result<BksMap> bks = load_bks(bks_path);
  if (!bks.ok()) {
    return fail(bks.error());
  }
  out << "Using BKS file: " << utf8_lossy(bks_path) << " (records=" << bks.value().size() << ")\n";
  if (output_broken(out, stdout_buffer)) {
    return fail_output(stdout_buffer);
  }

  // The pool stops starting runs once a progress line cannot be written.
  const Result<std::vector<RunResult>> results =
      run_worker_pool(run_list.value(), args, solver_path.value(), root, out);
  if (!results.ok()) {
    return fail(results.error());
  }
  if (output_broken(out, stdout_buffer)) {
    return fail_output(stdout_buffer);
  }

  const ReportTally tally = print_table(results.value(), bks.value(), out);
  print_summary(results.value(), tally, out);
  if (output_broken(out, stdout_buffer)) {
    return fail_output(stdout_buffer);
  }
  return any_failed(results.value()) ? 1 : 0;
}

}  // namespace
}  // namespace sorvik

int main(int argc, char** argv) {
  // A reader that goes away (| head) must show up as a write error we can report, not kill
  // the harness while solvers are still running. Children get the default back.
  signal(SIGPIPE, SIG_IGN);
  return sorvik::run(argc, argv);
}
