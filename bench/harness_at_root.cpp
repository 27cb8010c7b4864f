// The harness, with the project root as its first argument instead of compiled in:
//   bench_harness_at_root ROOT [options...]

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "benchmark/driver.h"
#include "platform/environment.h"
#include "platform/os.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] != '/') {
    std::fprintf(stderr, "usage: %s /absolute/project/root [options...]\n", argv[0]);
    return 2;
  }
  // The same process setup as the program's own.
  signal(SIGPIPE, SIG_IGN);
  sorvik::reset_child_signal();
  sorvik::block_stop_signals();
  sorvik::raise_open_file_limit();
  std::vector<std::string> arguments = {argv[0]};
  arguments.insert(arguments.end(), argv + 2, argv + argc);
  return sorvik::run_benchmark(sorvik::BenchmarkProcess{
      arguments, argv[1], sorvik::process_environment(), STDOUT_FILENO, STDERR_FILENO, true});
}
