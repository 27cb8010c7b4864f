// Times instance discovery and selection in-process over an existing project root, so that the
// figures hold only the listing, the keys, the lookups and the sorts (no process start-up).
// Built and run by bench/instances.sh.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "benchmark/instances.h"

namespace {

struct BenchCase {
  const char* label;
  std::vector<std::string> instances;
  std::vector<std::string> groups;
};

constexpr int kRepeats = 7;

// Best and median of kRepeats runs, in milliseconds, with the size of the run list.
void time_case(const std::string& root, const BenchCase& c) {
  std::vector<double> millis;
  std::size_t selected = 0;
  for (int i = 0; i < kRepeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const sorvik::Result<std::vector<std::string>> run_list =
        sorvik::resolve_instances(root, c.instances, c.groups);
    const auto end = std::chrono::steady_clock::now();
    if (!run_list.ok()) {
      std::printf("%-34s error: %s\n", c.label, run_list.error().c_str());
      return;
    }
    selected = run_list.value().size();
    millis.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(millis.begin(), millis.end());
  std::printf("%-34s %8zu selected  best %7.1f ms  median %7.1f ms\n", c.label, selected,
              millis.front(), millis[millis.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PROJECT_ROOT\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  std::vector<std::string> names;
  for (int i = 101; i <= 200; ++i) {
    names.push_back("lc" + std::to_string(i));
  }
  const BenchCase cases[] = {
      {"discovery only (no options)", {}, {}},
      {"--groups ALL", {}, {"ALL"}},
      {"--groups LC1 LR2", {}, {"LC1", "LR2"}},
      {"--groups LC (family)", {}, {"LC"}},
      {"--groups '*_8_*'", {}, {"*_8_*"}},
      {"--groups '*'", {}, {"*"}},
      {"--groups ALL '*_8_*' LC1 (overlap)", {}, {"ALL", "*_8_*", "LC1"}},
      {"--instances (100 names)", names, {}},
  };
  for (const BenchCase& c : cases) {
    time_case(root, c);
  }
  return 0;
}
