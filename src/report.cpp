#include "report.h"

namespace sorvik {

// Stand-in until the report lands: nothing is printed.

std::string_view status_word(Status) { return {}; }

RunJudgement classify_run(const RunResult&, const BksMap&) { return {}; }

void ReportTally::add(const RunJudgement&) {}

ReportTally print_table(const std::vector<RunResult>&, const BksMap&, std::ostream&) { return {}; }

std::string group_of(std::string_view) { return {}; }

std::string format_row(const std::vector<std::string>&, const std::vector<std::size_t>&) { return {}; }

void print_summary(const std::vector<RunResult>&, const ReportTally&, std::ostream&) {}

double median(const std::vector<double>&) { return 0.0; }

}  // namespace sorvik
