#pragma once

// sorvik_report from the arguments to the exit status, as a function that the program and the
// tests call alike.

#include <string>
#include <vector>

namespace sorvik {

struct ReportProcess {
  std::vector<std::string> arguments;    // argument 0 is the program's name; valid UTF-8
  std::vector<std::string> environment;  // "NAME=value" entries
  int output_fd = 1;
  int error_fd = 2;
};

// 0 done (or help), 1 compare --fail-on-regression found NEW worse on an instance, 2 an error.
// Writes only to the two descriptors and to the file of -o; reads the journals and, for "-",
// standard input.
int run_report(const ReportProcess& process);

}  // namespace sorvik
