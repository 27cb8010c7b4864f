#include "platform/cpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sorvik {
namespace {

// A machine of thirteen CPUs as the kernel describes it: four cores of two hardware threads
// numbered apart (0 and 4, 1 and 5, ...), one core of two adjacent ones (8-9), a CPU without
// topology files (10), one whose file is garbage (11) and one whose file leaves it out (12).
const std::string kTopology = std::string(SORVIK_TEST_SOURCE_DIR) + "/platform/data/cpu_topology";

TEST(ParseCpuList, TheKernelsListForm) {
  const struct {
    const char* text;
    std::optional<std::vector<unsigned>> cpus;
  } cases[] = {
      {"0", std::vector<unsigned>{0}},
      {"0-3", std::vector<unsigned>{0, 1, 2, 3}},
      {"0-2,16,18", std::vector<unsigned>{0, 1, 2, 16, 18}},
      {"5-5", std::vector<unsigned>{5}},
      {"3,1", std::vector<unsigned>{3, 1}},
      {"1,0-1", std::vector<unsigned>{1, 0, 1}},
      {"007", std::vector<unsigned>{7}},
      {"65535", std::vector<unsigned>{65535}},
      {"", std::nullopt},
      {",", std::nullopt},
      {"0,", std::nullopt},
      {",0", std::nullopt},
      {"0,,1", std::nullopt},
      {"0-", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"3-1", std::nullopt},
      {"1-2-3", std::nullopt},
      {"0--1", std::nullopt},
      {"0 ,1", std::nullopt},
      {" 0", std::nullopt},
      {"0\n", std::nullopt},
      {"auto", std::nullopt},
      {"0-7:2", std::nullopt},
      {"65536", std::nullopt},
      {"0-65536", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& [text, cpus] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_cpu_list(text), cpus);
  }
}

TEST(CpuListText, RisingWithRunsAsRanges) {
  const std::pair<std::vector<unsigned>, std::string> cases[] = {
      {{}, ""},
      {{5}, "5"},
      {{4, 5}, "4-5"},
      {{3, 0, 1, 2, 8, 10, 11, 1}, "0-3,8,10-11"},
      {{0, 2, 4}, "0,2,4"},
  };
  for (const auto& [cpus, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(cpu_list_text(cpus), text);
    // The text names each CPU once, rising.
    const std::set<unsigned> distinct(cpus.begin(), cpus.end());
    EXPECT_EQ(parse_cpu_list(text).value_or(std::vector<unsigned>{}),
              std::vector<unsigned>(distinct.begin(), distinct.end()));
  }
}

TEST(CpuTopology, EachCpuIsNamedByTheFirstCpuOfItsCore) {
  const std::vector<unsigned> cpus = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(physical_cores_of(kTopology, cpus),
            (std::vector<unsigned>{0, 1, 2, 3, 0, 1, 2, 3, 8, 8, 10, 11, 12}));
  EXPECT_EQ(online_cpus(kTopology), cpus);
  EXPECT_EQ(online_cpus(kTopology + "/missing"), std::nullopt);
  // Without any topology, every CPU is a core of its own.
  EXPECT_EQ(physical_cores_of(kTopology + "/missing", {3, 1}), (std::vector<unsigned>{3, 1}));
}

TEST(CpuTopology, OneCpuPerCoreFirstThenTheSecondHardwareThreads) {
  const struct {
    std::vector<unsigned> allowed;
    std::vector<unsigned> order;
  } cases[] = {
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 1, 2, 3, 8, 10, 4, 5, 6, 7, 9}},
      // CPU 0 is not allowed, so its sibling 4 stands first for their core.
      {{1, 2, 4, 5}, {1, 2, 4, 5}},
      {{5, 4, 1, 0}, {5, 4, 1, 0}},
      {{0, 4, 8, 9}, {0, 8, 4, 9}},
      {{4, 0}, {4, 0}},
      {{}, {}},
  };
  for (const auto& [allowed, order] : cases) {
    SCOPED_TRACE(cpu_list_text(allowed));
    EXPECT_EQ(spread_over_cores(allowed, physical_cores_of(kTopology, allowed)), order);
  }
}

// In a thread of its own, so that nothing the test does to its CPUs outlives it.
template <typename Body>
void in_thread(Body body) {
  std::thread(body).join();
}

TEST(ThreadPin, PinsTheThreadUntilItEndsAndRefusesACpuItMayNotUse) {
  in_thread([] {
    const Result<std::vector<unsigned>> before = thread_cpus();
    ASSERT_TRUE(before.ok()) << before.error();
    ASSERT_FALSE(before.value().empty());
    const unsigned cpu = before.value().back();
    {
      const Result<ThreadPin> pin = ThreadPin::to(cpu);
      ASSERT_TRUE(pin.ok()) << pin.error();
      EXPECT_EQ(thread_cpus().value(), std::vector<unsigned>{cpu});
    }
    EXPECT_EQ(thread_cpus().value(), before.value());
    const Result<ThreadPin> refused = ThreadPin::to(kMaxCpuNumber);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Invalid argument (os error 22)");
    EXPECT_EQ(thread_cpus().value(), before.value());
  });
}

}  // namespace
}  // namespace sorvik
