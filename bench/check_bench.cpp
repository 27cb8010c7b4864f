// What checking a solution costs beside its run: reading the instance file, checking the routes
// against it, and reading the route lines from the solver's output, each timed alone over many
// rounds, in process.
//   bench_check INSTANCE SOLVER_OUTPUT [ROUNDS]
// SOLVER_OUTPUT is what a solver printed on standard output for INSTANCE (bench/check.sh runs
// the reference solver to make it).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "benchmark/instance_file.h"
#include "benchmark/solution_check.h"
#include "benchmark/solver_output.h"
#include "platform/fs.h"

namespace {

using Clock = std::chrono::steady_clock;

// The median and the least of `rounds` timings of `work`, in microseconds.
template <typename Work>
void report(const char* what, int rounds, Work work) {
  std::vector<double> micros;
  for (int round = 0; round < rounds; ++round) {
    const Clock::time_point start = Clock::now();
    work();
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(micros.begin(), micros.end());
  std::printf("  %-46s median %8.1f us, least %8.1f us\n", what, micros[micros.size() / 2],
              micros.front());
}

sorvik::SolverOutput read_output(const std::string& text, sorvik::ReadRoutes routes) {
  sorvik::OutputReader reader(routes);
  // Pipe-sized pieces, as a run's output arrives.
  for (std::size_t at = 0; at < text.size(); at += 65536) {
    reader.feed(sorvik::OutputStream::kStandardOutput, std::string_view(text).substr(at, 65536));
  }
  reader.finish(sorvik::OutputStream::kStandardOutput);
  reader.finish(sorvik::OutputStream::kStandardError);
  return reader.result();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s INSTANCE SOLVER_OUTPUT [ROUNDS]\n", argv[0]);
    return 2;
  }
  const std::string instance_path = argv[1];
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 1000;
  const sorvik::Result<std::string> text = sorvik::read_whole_file(argv[2]);
  const sorvik::Result<sorvik::PdptwInstance> instance = sorvik::read_instance_file(instance_path);
  if (!text.ok() || !instance.ok()) {
    std::fprintf(stderr, "%s\n", (text.ok() ? instance.error() : text.error()).c_str());
    return 1;
  }
  const sorvik::SolverOutput output = read_output(text.value(), sorvik::ReadRoutes::kYes);
  if (!output.vehicles || !output.distance || !output.solution) {
    std::fprintf(stderr, "no result in %s\n", argv[2]);
    return 1;
  }
  const auto check = [&] {
    return sorvik::check_solution(instance.value(), *output.solution, *output.vehicles,
                                  *output.distance, *output.distance_text);
  };
  std::printf("%s: %zu tasks; the solution: %zu routes, check: %s\n", instance_path.c_str(),
              instance.value().tasks.size() - 1, output.solution->routes.size(),
              check().verdict.c_str());
  report("reading the instance file", rounds,
         [&] { return sorvik::read_instance_file(instance_path).ok(); });
  const sorvik::Result<std::string> instance_text = sorvik::read_whole_file(instance_path);
  report("of which parsing its text", rounds,
         [&] { return sorvik::parse_instance(instance_text.value()).ok(); });
  report("checking the solution", rounds, [&] { return check().verdict.size(); });
  report("both: what a checked run adds in its worker", rounds, [&] {
    const sorvik::Result<sorvik::PdptwInstance> again = sorvik::read_instance_file(instance_path);
    return sorvik::check_solution(again.value(), *output.solution, *output.vehicles,
                                  *output.distance, *output.distance_text)
        .verdict.size();
  });
  report("reading the output without its route lines", rounds,
         [&] { return read_output(text.value(), sorvik::ReadRoutes::kNo).vehicles; });
  report("reading the output with its route lines", rounds,
         [&] { return read_output(text.value(), sorvik::ReadRoutes::kYes).vehicles; });
  return 0;
}
