/*
 * Gathers facts about the running machine, each from its own source: /proc/cpuinfo, sysconf,
 * uname, getloadavg and the CPU topology directory. machine_facts asks for them one by one, and a
 * source that fails leaves only its own fact empty. Parsing the cpuinfo text is kept apart from
 * reading it, so it works on any text given.
 */
#include "platform/machine.h"

#include <stdlib.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cmath>
#include <set>

#include "platform/cpus.h"
#include "platform/fs.h"
#include "platform/os.h"
#include "platform/text.h"

namespace sorvik {

namespace {

std::optional<std::uint64_t> physical_core_count(const std::string& sys_cpu_dir) {
  const std::optional<std::vector<unsigned>> online = online_cpus(sys_cpu_dir);
  if (!online) {
    return std::nullopt;
  }
  const std::vector<unsigned> cores = physical_cores_of(sys_cpu_dir, *online);
  // The set drops repeats: {0, 0, 1, 1} counts as 2 cores.
  return std::set<unsigned>(cores.begin(), cores.end()).size();
}

std::optional<std::uint64_t> memory_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  // sysconf gives -1 on failure, which the casts below would turn into a huge number.
  if (pages <= 0 || page_size <= 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

std::optional<std::string> kernel_release() {
  struct utsname names {};
  if (uname(&names) != 0) {
    return std::nullopt;
  }
  return std::string(names.release);
}

std::optional<std::vector<double>> load_average() {
  double loads[3] = {};
  // Fewer than three samples may come back; a partial answer counts as none.
  if (getloadavg(loads, 3) != 3) {
    return std::nullopt;
  }
  // The kernel keeps them in fixed point; two decimals are what /proc/loadavg and uptime show.
  std::vector<double> rounded;
  for (const double load : loads) {
    // 0.4567 becomes 45.67, then 46, then 0.46.
    rounded.push_back(std::round(load * 100) / 100);
  }
  return rounded;
}

}  // namespace

std::optional<std::string> cpu_model_of(std::string_view cpuinfo) {
  constexpr std::string_view kKey = "model name";
  std::size_t start = 0;
  while (start < cpuinfo.size()) {
    // On a last line without a newline, find gives npos and min cuts it to the text's size.
    const std::size_t end = std::min(cpuinfo.find('\n', start), cpuinfo.size());
    const std::string_view line = cpuinfo.substr(start, end - start);
    start = end + 1;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || trim_whitespace(line.substr(0, colon)) != kKey) {
      continue;
    }
    const std::string_view model = trim_whitespace(line.substr(colon + 1));
    // An empty first model ends the search; later processors are not tried.
    if (model.empty()) {
      return std::nullopt;
    }
    return utf8_lossy(model);
  }
  return std::nullopt;
}

MachineFacts machine_facts(const std::string& sys_cpu_dir) {
  MachineFacts facts;
  if (const Result<std::string> cpuinfo = read_whole_file("/proc/cpuinfo"); cpuinfo.ok()) {
    facts.cpu_model = cpu_model_of(cpuinfo.value());
  }
  // 0 means the count is unknown, so the fact stays none.
  if (const std::uint64_t online = online_processors(); online > 0) {
    facts.logical_cpus = online;
  }
  facts.physical_cores = physical_core_count(sys_cpu_dir);
  facts.memory_bytes = memory_bytes();
  facts.kernel = kernel_release();
  facts.load_average = load_average();
  return facts;
}

}  // namespace sorvik
