#pragma once

// A whole benchmark, from the arguments to the exit status: the phases one after the other, as
// a function that the program and the tests call alike, with any project root and any output.

#include <string>
#include <vector>

namespace sorvik {

// Everything a benchmark takes from the process that runs it.
struct BenchmarkProcess {
  std::vector<std::string> arguments;    // argument 0 is the program's name; valid UTF-8
  std::string project_root;              // absolute
  std::vector<std::string> environment;  // "NAME=value" entries, handed on to children
  int output_fd = 1;                     // standard output
  int error_fd = 2;                      // standard error
  // The stop signals are blocked in every thread and this benchmark takes them: the program
  // sets it, tests that send no signals leave it off.
  bool take_stop_signals = false;
};

// Runs the benchmark and gives the exit status, the first that applies of: 128 + the signal
// that stopped it, 2 stopped early, output lost or a journal record lost, 1 a run failed, 0
// (every run succeeded, or help). Writes only to the two descriptors (and to the journal when
// SORVIK_JOURNAL names one).
int run_benchmark(const BenchmarkProcess& process);

}  // namespace sorvik
