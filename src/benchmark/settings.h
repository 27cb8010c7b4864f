#pragma once

// What a benchmark takes from SORVIK_* environment variables: the capabilities that leave the
// command line, the help text and standard output as they are. Unset or empty means off.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "benchmark/pinning.h"
#include "platform/result.h"

namespace sorvik {

struct EnvironmentSettings {
  // SORVIK_JOURNAL: the run journal, resolved against the project root like --bks-file.
  std::optional<std::string> journal_path;
  // SORVIK_RESUME=1: reuse the successful runs found in the journal.
  bool resume = false;
  // SORVIK_VERIFY=1: check the solution of every successful run against its instance.
  bool verify = false;
  // SORVIK_KILL_AFTER: seconds after which a solver still running is stopped.
  std::optional<std::uint64_t> kill_after_s;
  // SORVIK_SOLVER: the solver the cluster wrapper runs, relative to the project root. The
  // wrapper checks it; the journal hashes it as the file whose bytes the runs execute.
  std::optional<std::string> wrapped_solver;
  // SORVIK_LABEL: free text naming what was benchmarked (a solver's configuration, say), kept
  // in the journal; resuming takes runs only of benchmarks with the same label.
  std::optional<std::string> label;
  // SORVIK_PIN_CPUS: the CPUs every solver is pinned to, one of its own.
  std::optional<PinSetting> pin_cpus;
};

// Reads and checks the variables. A value that cannot be used is an error naming the variable.
Result<EnvironmentSettings> read_environment_settings(const std::vector<std::string>& environment,
                                                      const std::string& project_root);

}  // namespace sorvik
