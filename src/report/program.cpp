/*
 * Carries one invocation from its arguments to its exit status: parse, open the output, run the
 * command or print help, commit. A failure at any of these steps returns 2 through fail() at once,
 * so commit is reached only after the command or the help has finished. Messages go to the error
 * descriptor, apart from the report.
 */
#include "report/program.h"

#include <unistd.h>

#include <memory>
#include <ostream>

#include "platform/atomic_file.h"
#include "platform/environment.h"
#include "platform/output.h"
#include "report/command_table.h"
#include "report/options.h"

namespace sorvik {

namespace {

// NO_COLOR set to anything but the empty text turns colours off, as is the convention.
bool colour_wanted(const std::vector<std::string>& environment, int fd) {
  return !environment_setting(environment, "NO_COLOR") && ::isatty(fd) == 1;
}

int fail(std::ostream& errors, const std::string& message) {
  errors << "[error] " << message << "\n" << std::flush;
  return 2;
}

}  // namespace

int run_report(const ReportProcess& process) {
  FdStreamBuf error_buffer(process.error_fd);
  std::ostream errors(&error_buffer);
  // An empty argument list has no program name to skip, and begin() + 1 would pass its end.
  const std::vector<std::string> arguments(
      process.arguments.begin() + (process.arguments.empty() ? 0 : 1), process.arguments.end());
  Result<ReportOptions> parsed = parse_report_options(arguments, report_commands());
  if (!parsed.ok()) {
    return fail(errors, parsed.error());
  }
  const ReportOptions& options = parsed.value();
  const bool to_file = options.output && *options.output != "-";
  std::unique_ptr<AtomicFile> output;
  // Help goes to the descriptor even when -o names a file, so asking for it does not open that
  // file.
  if (options.help || !to_file) {
    output = std::make_unique<AtomicFile>(process.output_fd);
  } else {
    Result<std::unique_ptr<AtomicFile>> file = AtomicFile::create(*options.output);
    if (!file.ok()) {
      return fail(errors, file.error());
    }
    output = std::move(file.value());
  }
  int status = 0;
  if (options.help) {
    output->out() << (options.command ? command_help(*options.command)
                                      : general_help(report_commands()));
  } else {
    const bool colour = !to_file && colour_wanted(process.environment, process.output_fd);
    Result<int> done = options.command->run(CommandContext{options, output->out(), errors, colour});
    if (!done.ok()) {
      return fail(errors, done.error());
    }
    status = done.value();
  }
  // A status of 1 is still a finished report and is committed like 0.
  if (Result<Done> written = output->commit(); !written.ok()) {
    return fail(errors, written.error());
  }
  return status;
}

}  // namespace sorvik
