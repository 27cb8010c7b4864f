#pragma once

// What a benchmark ran on: the facts that make two sets of timings comparable or not.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvik {

// Each fact is none where the system does not tell it.
struct MachineFacts {
  std::optional<std::string> cpu_model;
  std::optional<std::uint64_t> logical_cpus;  // online
  std::optional<std::uint64_t> physical_cores;
  std::optional<std::uint64_t> memory_bytes;  // installed, as the kernel counts it
  std::optional<std::string> kernel;          // its release
  // The 1, 5 and 15 minute load averages.
  std::optional<std::vector<double>> load_average;

  bool operator==(const MachineFacts&) const = default;
};

// This machine now. The physical cores are those of the CPUs online, by the topology under
// `sys_cpu_dir`.
MachineFacts machine_facts(const std::string& sys_cpu_dir);

// The first processor's "model name" in the text of /proc/cpuinfo, trimmed; none without one
// (some architectures name the model otherwise, or not at all).
std::optional<std::string> cpu_model_of(std::string_view cpuinfo);

}  // namespace sorvik
