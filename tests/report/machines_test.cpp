#include "report/machines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvik {
namespace {

TEST(MachineText, TheFactsKnownInOrder) {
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
  const std::string a(64, 'a');
  const std::string b(64, 'b');
  const std::string models =
      "[warning] BASE and NEW ran on different CPU models: BASE \"Xeon\", NEW \"EPYC\"";
  const std::string files =
      "[warning] BASE and NEW were judged against different BKS files (by SHA-256): BASE "
      "aaaaaaaaaaaa, NEW bbbbbbbbbbbb";
  BenchmarkRecord old_record;
  old_record.id = "old";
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

}  // namespace
}  // namespace sorvik
