// benchmark_sorvik: runs the solver over a selection of instances and reports how each run
// compares with the best known solutions. This file holds only what belongs to the process;
// the benchmark itself is run_benchmark.

#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "benchmark/driver.h"
#include "platform/environment.h"
#include "platform/os.h"
#include "platform/signals.h"
#include "platform/text.h"

namespace {

// Arguments are used as UTF-8 text; invalid sequences become U+FFFD rather than an error.
std::vector<std::string> read_arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    arguments.push_back(sorvik::utf8_lossy(argv[i]));
  }
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread exists, since dispositions and the inherited mask are the process's.
  // A reader that goes away (| head) must show up as a write error we can report, not kill
  // the harness while solvers are still running. Children get the default back.
  signal(SIGPIPE, SIG_IGN);
  sorvik::reset_child_signal();
  // The benchmark takes the stop signals on a thread of its own, so that it can stop its
  // solvers and still report the runs that ended.
  sorvik::block_stop_signals();
  // Many workers need many pipes; whatever the hard limit allows is ours (and the solvers').
  sorvik::raise_open_file_limit();
  return sorvik::run_benchmark(
      sorvik::BenchmarkProcess{read_arguments(argc, argv), SORVIK_PROJECT_ROOT,
                               sorvik::process_environment(), STDOUT_FILENO, STDERR_FILENO, true});
}
