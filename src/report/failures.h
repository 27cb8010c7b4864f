#pragma once

// The failed runs a summary ends with: where each failed, why, and what the solver last said.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/instance_names.h"
#include "core/journal.h"
#include "report/report_table.h"

namespace sorvik {

struct FailedRun {
  InstanceRank rank;
  std::string name;
  std::string benchmark;  // its label, else its id
  std::uint64_t seed = 0;
  std::string error;
  std::string last_stderr_line;  // "-" for none
};

// A failed run as the list shows it; `benchmark` names the benchmark that ran it.
FailedRun failed_run(const RunRecord& run, std::string benchmark);

// The last line of a standard error's tail with more than white space in it, trimmed, each
// control character shown as a space so that it cannot move the cursor; "-" for none.
std::string last_stderr_line(const std::optional<std::string>& tail);

// The failures in the order of the instance tables, then by benchmark and seed.
void sort_failures(std::vector<FailedRun>& failures);

// "Failed runs: 2" over a table of instance, benchmark, seed, error and the last line of the
// standard error; nothing for no failure.
std::vector<Paragraph> failure_paragraphs(const std::vector<FailedRun>& failures);

}  // namespace sorvik
