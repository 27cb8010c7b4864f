/*
 * Checks how a pin setting becomes an ordered list of CPUs, whether that list suffices for the
 * workers, and how CPUs are lent out to runs. The order matters throughout: read_pin_setting fixes
 * it and CpuLeases hands CPUs out by it. The last test runs the leases from several threads at
 * once.
 */
#include "benchmark/pinning.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace sorvik {
namespace {

// Four cores of two hardware threads (0 and 4, 1 and 5, ...), then one of two (8-9) and CPUs
// without a readable topology: see cpus_test.
const std::string kTopology = std::string(SORVIK_TEST_SOURCE_DIR) + "/platform/data/cpu_topology";

TEST(ReadPinSetting, AutoTakesOneCpuPerCoreFirstAListItsCpusInOrder) {
  // With 0, 1, 4, 5, 8 and 9 allowed, auto first takes 0, 1 and 8, one from each core, and then
  // their siblings 4, 5 and 9. With 4, 5 and 6 no two share a core, so the order stays. An
  // explicit list keeps the order written: "4,0-1" gives 4, 0, 1.
  const struct {
    std::string text;
    std::vector<unsigned> allowed;
    std::vector<unsigned> cpus;
  } cases[] = {
      {"auto", {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"auto", {0, 1, 4, 5, 8, 9}, {0, 1, 8, 4, 5, 9}},
      {"auto", {4, 5, 6}, {4, 5, 6}},
      {"auto", {0, 4}, {0, 4}},
      {"4,0-1", {0, 1, 2, 3, 4, 5, 6, 7}, {4, 0, 1}},
      {"8-9", {0, 1, 4, 5, 8, 9}, {8, 9}},
  };
  for (const auto& [text, allowed, cpus] : cases) {
    SCOPED_TRACE(text);
    const Result<PinSetting> setting = read_pin_setting(text, allowed, kTopology);
    ASSERT_TRUE(setting.ok()) << setting.error();
    EXPECT_EQ(setting.value().text, text);
    EXPECT_EQ(setting.value().cpus, cpus);
  }
}

TEST(ReadPinSetting, ABadValueIsAnErrorNamingIt) {
  const std::vector<unsigned> allowed = {0, 1, 4, 5};
  const std::string expected = ": expected auto or a list of CPUs such as 0-7,16,18";
  // Unlike the command line modes, "auto" must be lower case. A byte that is not valid UTF-8
  // appears in the message as the replacement character. In "4,0-5" the range reaches 2 first
  // among the CPUs that are not allowed, so the message names 2 and not 3.
  const std::pair<std::string, std::string> cases[] = {
      {"AUTO", "invalid SORVIK_PIN_CPUS value 'AUTO'" + expected},
      {"0-7:2", "invalid SORVIK_PIN_CPUS value '0-7:2'" + expected},
      {"1, 4", "invalid SORVIK_PIN_CPUS value '1, 4'" + expected},
      {"\xff", "invalid SORVIK_PIN_CPUS value '\xef\xbf\xbd'" + expected},
      {"4,0-5",
       "invalid SORVIK_PIN_CPUS value '4,0-5': CPU 2 is not among the CPUs this "
       "process may use (0-1,4-5)"},
      {"0,1,0", "invalid SORVIK_PIN_CPUS value '0,1,0': CPU 0 is listed twice"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    const Result<PinSetting> setting = read_pin_setting(text, allowed, kTopology);
    ASSERT_FALSE(setting.ok());
    EXPECT_EQ(setting.error(), message);
  }
}

TEST(CheckPinnedWorkers, ACpuForEveryWorker) {
  // Fewer workers than CPUs is fine; only a shortage is refused.
  const PinSetting two{"0,1", {0, 1}};
  EXPECT_TRUE(check_pinned_workers(1, two).ok());
  EXPECT_TRUE(check_pinned_workers(2, two).ok());
  const Result<Done> three = check_pinned_workers(3, two);
  ASSERT_FALSE(three.ok());
  EXPECT_EQ(three.error(), "SORVIK_PIN_CPUS: 3 workers but 2 CPUs to pin them to");
}

TEST(CpuLeases, TheFirstFreeCpuInOrderEachHeldByOneRunAtATime) {
  CpuLeases leases({6, 2, 9});
  EXPECT_EQ(leases.take(), 6u);
  EXPECT_EQ(leases.take(), 2u);
  leases.give_back(6);
  // 6 comes out again before the unused 9, because the search starts from the front of the list
  // each time.
  EXPECT_EQ(leases.take(), 6u);
  EXPECT_EQ(leases.take(), 9u);
  EXPECT_EQ(leases.take(), std::nullopt);
  leases.give_back(2);
  leases.give_back(5);  // not one of its CPUs: nothing changes
  // Only 2 is free again. Had the foreign 5 been added, the take after this one would return it.
  EXPECT_EQ(leases.take(), 2u);
  EXPECT_EQ(leases.take(), std::nullopt);
}

// As many threads as CPUs, each taking a CPU, holding it a moment and giving it back, over and
// over: no two ever hold one CPU, and none ever finds all taken.
TEST(CpuLeases, NoTwoThreadsHoldOneCpu) {
  const std::vector<unsigned> cpus = {3, 1, 4, 0};
  CpuLeases leases(cpus);
  // Indexed by CPU number, so it needs five slots for the highest CPU, 4, although only four are
  // used.
  std::array<std::atomic<int>, 5> holders{};
  std::atomic<bool> shared{false};
  std::atomic<bool> starved{false};
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < cpus.size(); ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        const std::optional<unsigned> cpu = leases.take();
        // Each thread holds at most one CPU, so the other three leave at least one free. An empty
        // result would mean that a lease was lost.
        if (!cpu) {
          starved = true;
          continue;
        }
        // fetch_add returns the count before the addition, so anything but 0 means another thread
        // holds this CPU now.
        if (holders[*cpu].fetch_add(1) != 0) {
          shared = true;
        }
        std::this_thread::yield();
        // Must come before give_back. Otherwise the next holder could still see a count of 1 and
        // report sharing that never happened.
        holders[*cpu].fetch_sub(1);
        leases.give_back(*cpu);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_FALSE(shared);
  EXPECT_FALSE(starved);
}

}  // namespace
}  // namespace sorvik
