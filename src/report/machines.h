#pragma once

// The machines benchmarks ran on, as their benchmark records tell: how a page names one, and
// what a comparison warns of when its two sides were not measured alike.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/journal.h"

namespace sorvik {

// "AMD EPYC, 15 logical CPUs on 8 cores, 23.5 GiB, Linux 6.1.0, load 0.52 0.40 0.31 at the
// start": the facts known, in that order; empty when none is.
std::string machine_text(const MachineFacts& machine);

// The warnings a comparison of BASE and NEW owes its reader, one "[warning] ..." line each
// without its line break: the sides ran on different CPU models, or were judged against
// different BKS files, or a benchmark of either side started under a load average above its
// logical CPUs online. A fact a record lacks (a journal older than it) warns of nothing.
std::vector<std::string> comparison_warnings(const std::vector<BenchmarkRecord>& base,
                                             const std::vector<BenchmarkRecord>& fresh);

// The warning, in the same form, when the runs of BASE and NEW did not all have one time limit:
// the two sides' limits differ, or both pool runs of the same several limits. Each set holds
// the time limits of a side's runs, in seconds; an empty one warns of nothing.
std::optional<std::string> time_limit_warning(const std::set<std::uint64_t>& base,
                                              const std::set<std::uint64_t>& fresh);

}  // namespace sorvik
