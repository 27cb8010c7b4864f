// Runs the worker pool as the program does, for the benchmarks, while instance selection is not
// available to drive the program itself: run_worker_pool over N instance paths, progress lines on
// standard output through the same stream buffer. Usage: pool_driver SOLVER JOBS N
// Prints the peak resident memory (KiB) on standard error.

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "platform/output.h"
#include "runner.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: pool_driver SOLVER JOBS N\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  sorvik::Args args;
  args.jobs = std::strtoull(argv[2], nullptr, 10);
  args.time_limit = 1;
  std::vector<std::string> run_list;
  const unsigned long count = std::strtoul(argv[3], nullptr, 10);
  for (unsigned long i = 0; i < count; ++i) {
    run_list.push_back("instances/bench_" + std::to_string(i) + ".txt");
  }
  sorvik::FdStreamBuf buffer(STDOUT_FILENO);
  std::ostream out(&buffer);
  const auto results = sorvik::run_worker_pool(run_list, args, argv[1], "/", out);
  out.flush();
  if (!results.ok()) {
    std::fprintf(stderr, "%s\n", results.error().c_str());
    return 2;
  }
  int failed = 0;
  for (const sorvik::RunResult& run : results.value()) {
    failed += run.error ? 1 : 0;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::fprintf(stderr, "runs=%zu failed=%d peak_rss_kib=%ld\n", results.value().size(), failed,
               usage.ru_maxrss);
  return failed == 0 ? 0 : 1;
}
