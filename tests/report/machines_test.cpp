/*
 * Holds the texts about benchmark machines and the warnings of a comparison to their exact
 * wording. machine_text describes one machine, while comparison_warnings and time_limit_warning
 * set a BASE side against a NEW one. The tables share one rule: a fact that is not known is left
 * out of the text and proves no difference, so it raises no warning.
 */
#include "report/machines.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sorvik {
namespace {

TEST(MachineText, TheFactsKnownInOrder) {
  // Memory is given in GiB with one decimal: 25270337536 / 2^30 is 23.53, printed as 23.5. Loads
  // get two decimals, so 4.8 becomes 4.80. A missing fact takes its comma with it, and no facts at
  // all give an empty text.
  const std::pair<MachineFacts, std::string> cases[] = {
      {MachineFacts{"AMD EPYC", 15, 15, 25270337536, "7.3.0", std::vector<double>{7.77, 4.8, 3}},
       "AMD EPYC, 15 logical CPUs on 15 cores, 23.5 GiB, Linux 7.3.0, load 7.77 4.80 3.00 at the "
       "start"},
      {MachineFacts{std::nullopt, 4, std::nullopt, std::nullopt, "6.1", std::nullopt},
       "4 logical CPUs, Linux 6.1"},
      {MachineFacts{}, ""},
  };
  for (const auto& [machine, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(machine_text(machine), text);
  }
}

// The defaults, a load of 1 on 4 CPUs, raise no load warning, so a case warns of load only where
// it passes its own figures.
BenchmarkRecord benchmark(const std::string& id, std::optional<std::string> cpu_model,
                          std::optional<std::string> bks_sha256,
                          std::optional<std::vector<double>> load = std::vector<double>{1, 1, 1},
                          std::optional<std::uint64_t> cpus = 4) {
  BenchmarkRecord record;
  record.id = id;
  record.bks_sha256 = std::move(bks_sha256);
  MachineFacts machine;
  machine.cpu_model = std::move(cpu_model);
  machine.load_average = std::move(load);
  machine.logical_cpus = cpus;
  record.machine = machine;
  return record;
}

TEST(ComparisonWarnings, OfOtherCpusOtherBestKnownSolutionsAndLoadedMachines) {
  // A SHA-256 has 64 hex digits; the warning shows the first 12 of them.
  const std::string a(64, 'a');
  const std::string b(64, 'b');
  const std::string models =
      "[warning] BASE and NEW ran on different CPU models: BASE \"Xeon\", NEW \"EPYC\"";
  const std::string files =
      "[warning] BASE and NEW were judged against different BKS files (by SHA-256): BASE "
      "aaaaaaaaaaaa, NEW bbbbbbbbbbbb";
  // Its machine and BKS hash are never set, whereas benchmark() with std::nullopt sets a machine
  // that lacks the model. Both must count as unknown.
  BenchmarkRecord old_record;
  old_record.id = "old";
  // The load limit is strict: 4.01 on 4 CPUs is warned of, 4.00 is not. One figure of the three is
  // enough, and each loaded benchmark gets its own warning, BASE before NEW.
  const struct {
    const char* label;
    std::vector<BenchmarkRecord> base;
    std::vector<BenchmarkRecord> fresh;
    std::vector<std::string> warnings;
  } cases[] = {
      {"alike", {benchmark("b0", "EPYC", a)}, {benchmark("b1", "EPYC", a)}, {}},
      {"other CPU", {benchmark("b0", "Xeon", a)}, {benchmark("b1", "EPYC", a)}, {models}},
      {"other BKS file", {benchmark("b0", "EPYC", a)}, {benchmark("b1", "EPYC", b)}, {files}},
      {"both", {benchmark("b0", "Xeon", a)}, {benchmark("b1", "EPYC", b)}, {models, files}},
      {"a side on two machines, the other on one of them",
       {benchmark("b0", "EPYC", a), benchmark("b2", "Xeon", a)},
       {benchmark("b1", "EPYC", a)},
       {"[warning] BASE and NEW ran on different CPU models: BASE \"EPYC\", \"Xeon\", NEW "
        "\"EPYC\""}},
      {"unknown facts prove no difference",
       {benchmark("b0", std::nullopt, std::nullopt), old_record},
       {benchmark("b1", "EPYC", b)},
       {}},
      {"a load above the CPUs online, in any of the three figures",
       {benchmark("b0", "EPYC", a, std::vector<double>{0.5, 4.01, 1})},
       {benchmark("b1", "EPYC", a, std::vector<double>{4, 4, 4}),
        benchmark("b2", "EPYC", a, std::vector<double>{9, 1, 1})},
       {"[warning] BASE benchmark b0 started under a load average of 0.50 4.01 1.00 with 4 "
        "logical CPUs online: other work slowed its runs",
        "[warning] NEW benchmark b2 started under a load average of 9.00 1.00 1.00 with 4 "
        "logical CPUs online: other work slowed its runs"}},
      {"a load without the CPUs to weigh it against",
       {benchmark("b0", "EPYC", a, std::vector<double>{9, 9, 9}, std::nullopt)},
       {benchmark("b1", "EPYC", a)},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(comparison_warnings(c.base, c.fresh), c.warnings);
  }
}

TEST(TimeLimitWarning, OfSidesWithOtherTimeLimitsOrPoolingSeveral) {
  // Sets that differ get the first wording even if they overlap, as {60} and {30, 60} do. Equal
  // sets of more than one limit get the pooling one. An empty side gives no warning.
  const struct {
    const char* label;
    std::set<std::uint64_t> base;
    std::set<std::uint64_t> fresh;
    std::optional<std::string> warning;
  } cases[] = {
      {"alike", {60}, {60}, std::nullopt},
      {"other",
       {30},
       {60},
       "[warning] BASE and NEW ran with different time limits: BASE 30 s, NEW 60 s"},
      {"a side pooling two, one of them the other's",
       {60},
       {30, 60},
       "[warning] BASE and NEW ran with different time limits: BASE 60 s, NEW 30 s, 60 s"},
      {"both pooling the same two",
       {30, 60},
       {30, 60},
       "[warning] BASE and NEW pool runs of several time limits: BASE 30 s, 60 s, NEW 30 s, 60 s"},
      {"in the order of the numbers",
       {100, 5},
       {5},
       "[warning] BASE and NEW ran with different time limits: BASE 5 s, 100 s, NEW 5 s"},
      {"no runs prove no difference", {}, {60}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(time_limit_warning(c.base, c.fresh), c.warning);
  }
}

}  // namespace
}  // namespace sorvik
