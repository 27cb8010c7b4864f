#pragma once

// The commands of sorvik_report, one table entry each: the name, the help, the options the
// command takes beyond the common ones, and the function that does its work.

#include <span>

#include "report/options.h"

namespace sorvik {

// In the order the general help lists them.
std::span<const ReportCommand> report_commands();

}  // namespace sorvik
