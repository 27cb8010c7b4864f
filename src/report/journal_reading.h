#pragma once

// The journals a command reads, read through the command's own visitor and then held to what
// its command line asked, the same way for every command: a benchmark asked for by id or label
// that the journals lack, or journals without a run, is an error and not an empty report that looks
// real.

#include <ostream>
#include <string>
#include <vector>

#include "core/journal.h"
#include "platform/result.h"

namespace sorvik {

struct JournalReading {
  std::vector<std::string> journals;  // read in this order; "-" is standard input
  std::vector<std::string> wanted;    // ids or labels asked for, in command-line order; none:
                                      // every benchmark
  JournalVisitor visitor;             // handed every record, selected or not
  bool needs_runs = true;             // whether journals without a selected run are an error
};

// Reads the journals of each reading in turn, with warnings to `errors`, and only then holds
// each reading to its ids, so that every journal is read before any of them is found wanting.
// Errors: those of read_journal, for the first journal that cannot be read; then "benchmark
// {id or label} not found in {journals}", and "no runs in {journals}" when no selected run was
// read.
Result<Done> read_runs(const std::vector<JournalReading>& readings, std::ostream& errors);

// "no runs in {journals}", for a command that needs runs of each of several benchmarks.
Error no_runs(const std::vector<std::string>& journals);

// The journals as messages name them: "-" as <stdin>, with ", " between.
std::string journal_names(const std::vector<std::string>& journals);

}  // namespace sorvik
