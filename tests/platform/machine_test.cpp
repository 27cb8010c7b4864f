/*
 * Checks the processor name picked out of cpuinfo text against fixed samples, and the facts
 * gathered about the running machine against what the system itself reports or against loose
 * bounds where the exact value varies.
 */
#include "platform/machine.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include "platform/cpus.h"
#include "platform/os.h"

namespace sorvik {
namespace {

TEST(CpuModel, TheFirstProcessorsModelName) {
  // The first "model name" wins over the later "Other", blanks after the name are dropped, a name
  // left empty counts as none, and the last line needs no line break.
  const struct {
    const char* cpuinfo;
    std::optional<std::string> model;
  } cases[] = {
      {"processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel\t\t: 1\n"
       "model name\t: AMD EPYC 7B13 64-Core Processor   \nprocessor\t: 1\n"
       "model name\t: Other\n",
       "AMD EPYC 7B13 64-Core Processor"},
      // "model" alone is a number, not the name.
      {"model\t\t: 85\n", std::nullopt},
      {"processor : 0\nBogoMIPS : 50.00\nCPU part : 0xd0c\n", std::nullopt},
      {"model name\t:\n", std::nullopt},
      {"model name: last line without a break", "last line without a break"},
      {"", std::nullopt},
  };
  for (const auto& [cpuinfo, model] : cases) {
    SCOPED_TRACE(cpuinfo);
    EXPECT_EQ(cpu_model_of(cpuinfo), model);
  }
}

TEST(MachineFacts, AgreeWithTheSystem) {
  const MachineFacts facts = machine_facts(std::string(kSysCpuDir));
  EXPECT_EQ(facts.logical_cpus, online_processors());
  ASSERT_TRUE(facts.physical_cores.has_value());
  EXPECT_GE(*facts.physical_cores, 1u);
  // Hardware threads may share a core, so there can be fewer cores than logical CPUs but not more.
  EXPECT_LE(*facts.physical_cores, *facts.logical_cpus);
  struct utsname names {};
  ASSERT_EQ(uname(&names), 0);
  EXPECT_EQ(facts.kernel, std::string(names.release));
  ASSERT_TRUE(facts.memory_bytes.has_value());
  // 64u << 20 is 64 MiB, a floor low enough for small machines that still catches a size given in
  // KiB or pages.
  EXPECT_GT(*facts.memory_bytes, 64u << 20);
  ASSERT_TRUE(facts.load_average.has_value());
  EXPECT_EQ(facts.load_average->size(), 3u);
  // The topology of a folder that does not exist cannot be read.
  EXPECT_EQ(machine_facts("/nonexistent").physical_cores, std::nullopt);
}

}  // namespace
}  // namespace sorvik
