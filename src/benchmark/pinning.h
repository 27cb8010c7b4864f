#pragma once

// SORVIK_PIN_CPUS: every running solver on a logical CPU of its own, so that two solvers never
// share a CPU, nor, while there are cores to spare, the two hardware threads of one core.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace sorvik {

// The setting as read: its text, and the CPUs in the order the solvers take them.
struct PinSetting {
  std::string text;
  std::vector<unsigned> cpus;
};

// A non-empty SORVIK_PIN_CPUS value, against the CPUs this process may use (`allowed`) and the
// topology under `sys_cpu_dir`. "auto": every allowed CPU, one per physical core first, then
// the second hardware threads; a CPU list: its CPUs in the order given. Errors: "invalid
// SORVIK_PIN_CPUS value '{text}': ..." for a value that is not auto or a list, a CPU listed
// twice, or a CPU outside `allowed`.
Result<PinSetting> read_pin_setting(std::string_view text, const std::vector<unsigned>& allowed,
                                    const std::string& sys_cpu_dir);

// Whether there is a CPU for every worker: "SORVIK_PIN_CPUS: {W} workers but {n} CPUs to pin
// them to" when there is not.
Result<Done> check_pinned_workers(std::size_t workers, const PinSetting& setting);

// The CPUs of the setting, each held by one run at a time: a run takes the first free one in
// the setting's order and gives it back once its solver is reaped. With no more workers than
// CPUs a run always finds one free, and only the first W CPUs of the order are ever used.
class CpuLeases {
 public:
  explicit CpuLeases(std::vector<unsigned> cpus) : cpus_(std::move(cpus)), held_(cpus_.size()) {}

  // The first free CPU, now the caller's; none when every one is held.
  std::optional<unsigned> take();
  void give_back(unsigned cpu);

 private:
  std::mutex mutex_;
  const std::vector<unsigned> cpus_;
  std::vector<bool> held_;
};

}  // namespace sorvik
