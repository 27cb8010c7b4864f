/*
 * Turns the pin setting into an ordered list of CPUs, checks that it covers the workers, and lends
 * the CPUs out one at a time. CpuLeases keeps a held flag at the same position as each CPU, and
 * both of its methods work under the mutex, so two threads cannot claim the same position.
 */
#include "benchmark/pinning.h"

#include <algorithm>
#include <set>

#include "platform/cpus.h"
#include "platform/text.h"

namespace sorvik {

namespace {

Error invalid(std::string_view text, const std::string& why) {
  return Error{"invalid SORVIK_PIN_CPUS value '" + utf8_lossy(text) + "': " + why};
}

}  // namespace

// `allowed` has to be in ascending order, as the membership test is a binary search. With CPUs 0
// to 3 allowed, "2,0" gives {2, 0}, and "2,0,2" fails at its third entry.
Result<PinSetting> read_pin_setting(std::string_view text, const std::vector<unsigned>& allowed,
                                    const std::string& sys_cpu_dir) {
  if (text == "auto") {
    return PinSetting{std::string(text),
                      spread_over_cores(allowed, physical_cores_of(sys_cpu_dir, allowed))};
  }
  std::optional<std::vector<unsigned>> listed = parse_cpu_list(text);
  if (!listed) {
    return invalid(text, "expected auto or a list of CPUs such as 0-7,16,18");
  }
  std::set<unsigned> seen;
  for (const unsigned cpu : *listed) {
    // Two solvers on one CPU is what pinning is there to prevent.
    if (!seen.insert(cpu).second) {
      return invalid(text, "CPU " + std::to_string(cpu) + " is listed twice");
    }
    if (!std::binary_search(allowed.begin(), allowed.end(), cpu)) {
      return invalid(text, "CPU " + std::to_string(cpu) +
                               " is not among the CPUs this process may use (" +
                               cpu_list_text(allowed) + ")");
    }
  }
  return PinSetting{std::string(text), std::move(*listed)};
}

Result<Done> check_pinned_workers(std::size_t workers, const PinSetting& setting) {
  if (workers <= setting.cpus.size()) {
    return Done{};
  }
  return Error{"SORVIK_PIN_CPUS: " + std::to_string(workers) + " workers but " +
               std::to_string(setting.cpus.size()) + " CPUs to pin them to"};
}

// Does not wait for a CPU to become free. With CPUs {4, 5, 6} and only 5 free, the flag at
// position 1 is found and 5 is returned.
std::optional<unsigned> CpuLeases::take() {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto free = std::find(held_.begin(), held_.end(), false);
  if (free == held_.end()) {
    return std::nullopt;
  }
  *free = true;
  return cpus_[static_cast<std::size_t>(free - held_.begin())];
}

// A CPU that is not in the list is ignored.
void CpuLeases::give_back(unsigned cpu) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = std::find(cpus_.begin(), cpus_.end(), cpu);
  if (found != cpus_.end()) {
    held_[static_cast<std::size_t>(found - cpus_.begin())] = false;
  }
}

}  // namespace sorvik
