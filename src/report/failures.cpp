/*
 * Gathers failed runs into one table. failed_run() copies what the table needs out of a record and
 * cleans the solver's text, and failure_paragraphs() shows the entries in the order it gets them,
 * so sort_failures() has to run before it.
 */
#include "report/failures.h"

#include <algorithm>
#include <tuple>

#include "platform/text.h"

namespace sorvik {

namespace {

const std::vector<Column<FailedRun>> kColumns = {
    {"Instance", Align::kLeft, [](const FailedRun& run) { return run.name; }},
    {"Benchmark", Align::kLeft, [](const FailedRun& run) { return run.benchmark; }},
    {"Seed", Align::kRight, [](const FailedRun& run) { return std::to_string(run.seed); }},
    {"Error", Align::kLeft, [](const FailedRun& run) { return run.error; }},
    {"Last line of standard error", Align::kLeft,
     [](const FailedRun& run) { return run.last_stderr_line; }},
};

}  // namespace

FailedRun failed_run(const RunRecord& run, std::string benchmark) {
  return FailedRun{instance_rank(run.name),
                   run.name,
                   std::move(benchmark),
                   run.seed,
                   without_controls(utf8_lossy(run.error.value_or(""))),
                   last_stderr_line(run.stderr_tail)};
}

std::string last_stderr_line(const std::optional<std::string>& tail) {
  std::string_view rest = tail ? std::string_view(*tail) : std::string_view();
  // Goes through the lines from the end: for "b\n \n" it passes the empty piece after the last
  // newline, then the blank line, and returns "b".
  while (!rest.empty()) {
    const std::size_t start = rest.rfind('\n');
    const std::string_view line = start == std::string_view::npos ? rest : rest.substr(start + 1);
    const std::string shown(trim_whitespace(without_controls(utf8_lossy(line))));
    if (!shown.empty()) {
      return shown;
    }
    // Cuts off the newline too, so each turn shortens the rest; after the first line nothing is
    // left and the loop ends.
    rest = rest.substr(0, start == std::string_view::npos ? 0 : start);
  }
  return "-";
}

void sort_failures(std::vector<FailedRun>& failures) {
  std::stable_sort(failures.begin(), failures.end(), [](const FailedRun& a, const FailedRun& b) {
    return std::tie(a.rank, a.benchmark, a.seed) < std::tie(b.rank, b.benchmark, b.seed);
  });
}

std::vector<Paragraph> failure_paragraphs(const std::vector<FailedRun>& failures) {
  if (failures.empty()) {
    return {};
  }
  return {Paragraph{{"Failed runs: " + std::to_string(failures.size())},
                    make_table(kColumns, failures)}};
}

}  // namespace sorvik
