#pragma once

// Logical CPUs: the kernel's list form, which CPUs share a physical core, which CPUs a thread
// may run on, and pinning a thread to one of them so that a child it starts inherits the pin.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace sorvik {

// Where the kernel describes the CPUs (`online`, `cpu{N}/topology/...`).
inline constexpr std::string_view kSysCpuDir = "/sys/devices/system/cpu";

// The highest CPU number a list may name. Linux builds for at most 8192 CPUs; the bound keeps a
// range such as 0-4000000000 from filling memory before it is found wanting.
inline constexpr unsigned kMaxCpuNumber = 65535;

// A CPU list in the kernel's form, as `Cpus_allowed_list` and the topology files write it:
// items separated by commas, each a number or a range `a-b` with a <= b, numbers in decimal
// without sign; "0-7,16,18". The CPUs in the order listed, a range rising; a CPU listed twice
// comes twice. None for anything else: an empty text or item, blanks, a reversed range, a
// number above kMaxCpuNumber.
std::optional<std::vector<unsigned>> parse_cpu_list(std::string_view text);

// The kernel's own spelling of a set of CPUs: rising, each run of consecutive CPUs as a range,
// "0-3,8,10-11"; each CPU once whatever the order or repetitions given.
std::string cpu_list_text(std::vector<unsigned> cpus);

// For each of `cpus`, the physical core it belongs to, named by the lowest CPU of that core,
// from `{sys_cpu_dir}/cpu{N}/topology/thread_siblings_list`. A CPU whose file is missing or
// unreadable counts as a core of its own: without topology every CPU is taken for a core.
std::vector<unsigned> physical_cores_of(const std::string& sys_cpu_dir,
                                        const std::vector<unsigned>& cpus);

// `cpus` in the order that spreads work over physical cores: the first CPU of every core (cores
// in the order their first CPUs come in `cpus`), then the second hardware thread of every core
// that has one, and so on. `cores` is physical_cores_of(cpus).
std::vector<unsigned> spread_over_cores(const std::vector<unsigned>& cpus,
                                        const std::vector<unsigned>& cores);

// The CPUs online, from `{sys_cpu_dir}/online`; none when it cannot be read.
std::optional<std::vector<unsigned>> online_cpus(const std::string& sys_cpu_dir);

// The CPUs the calling thread may run on, rising. A child started by the thread inherits them.
Result<std::vector<unsigned>> thread_cpus();

// Pins the calling thread to one CPU until destroyed, then gives it back the CPUs it had. A
// child started meanwhile inherits the pin (posix_spawn has no attribute of its own for it),
// and the thread goes back to running anywhere it could, so that it never competes with its
// child for that CPU.
class ThreadPin {
 public:
  // Fails with the system's text when the CPU is not one the thread may use (EINVAL).
  static Result<ThreadPin> to(unsigned cpu);
  ThreadPin(ThreadPin&& other) noexcept;
  ThreadPin& operator=(ThreadPin&&) = delete;
  ThreadPin(const ThreadPin&) = delete;
  ~ThreadPin();

 private:
  explicit ThreadPin(std::vector<unsigned> previous) : previous_(std::move(previous)) {}
  std::optional<std::vector<unsigned>> previous_;
};

}  // namespace sorvik
