// sorvik_report: reads the run journals that benchmark_sorvik writes and reports on them. This
// file holds only what belongs to the process; the work is run_report.

#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/text.h"
#include "report/program.h"

int main(int argc, char** argv) {
  // A reader that goes away (| head) is reported as a failed write, not a silent death.
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    arguments.push_back(sorvik::utf8_lossy(argv[i]));
  }
  return sorvik::run_report(sorvik::ReportProcess{
      std::move(arguments), sorvik::process_environment(), STDOUT_FILENO, STDERR_FILENO});
}
