#pragma once

// What each command of sorvik_report makes of the journals: each reads them once, through
// read_runs, and writes its report. The table of commands names these functions.

#include "platform/result.h"
#include "report/options.h"

namespace sorvik {

// One line per benchmark of the journals.
Result<int> benchmarks_command(const CommandContext& context);
// Per instance and per class and size, over the selected runs of each solver and time limit;
// then the failed runs.
Result<int> summary_command(const CommandContext& context);
// NEW against BASE; 1 when --fail-on-regression finds NEW worse on an instance.
Result<int> compare_command(const CommandContext& context);
// Every selected run as a row, written as the journals are read.
Result<int> export_command(const CommandContext& context);
// The HTML page of the selected benchmarks: a series per label or unlabelled benchmark.
Result<int> html_command(const CommandContext& context);

}  // namespace sorvik
