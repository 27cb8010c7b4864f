#include "platform/cpus.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>

#include "platform/fs.h"
#include "platform/os.h"

namespace sorvik {

namespace {

// The number at `pos`, at most kMaxCpuNumber, advancing `pos` past its digits.
std::optional<unsigned> read_number(std::string_view text, std::size_t& pos) {
  const std::size_t start = pos;
  unsigned value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + static_cast<unsigned>(text[pos] - '0');
    if (value > kMaxCpuNumber) {
      return std::nullopt;
    }
    ++pos;
  }
  if (pos == start) {
    return std::nullopt;
  }
  return value;
}

// The text of a kernel file without the one line break that ends it.
std::optional<std::string> read_line_file(const std::string& path) {
  Result<std::string> text = read_whole_file(path);
  if (!text.ok()) {
    return std::nullopt;
  }
  std::string line = std::move(text.value());
  if (!line.empty() && line.back() == '\n') {
    line.pop_back();
  }
  return line;
}

// A CPU set of the kernel's size for `count` CPUs, freed with it.
struct CpuSet {
  explicit CpuSet(std::size_t cpus) : size(CPU_ALLOC_SIZE(cpus)), set(CPU_ALLOC(cpus)) {
    if (set != nullptr) {
      CPU_ZERO_S(size, set);
    }
  }
  ~CpuSet() {
    if (set != nullptr) {
      CPU_FREE(set);
    }
  }
  CpuSet(const CpuSet&) = delete;
  CpuSet& operator=(const CpuSet&) = delete;

  std::size_t size;
  cpu_set_t* set;
};

Result<Done> set_thread_cpus(const std::vector<unsigned>& cpus) {
  const unsigned highest = cpus.empty() ? 0 : *std::max_element(cpus.begin(), cpus.end());
  CpuSet wanted(static_cast<std::size_t>(highest) + 1);
  if (wanted.set == nullptr) {
    return os_error(ENOMEM);
  }
  for (const unsigned cpu : cpus) {
    CPU_SET_S(cpu, wanted.size, wanted.set);
  }
  // The pthread call returns its error number instead of setting errno.
  const int error = pthread_setaffinity_np(pthread_self(), wanted.size, wanted.set);
  if (error != 0) {
    return os_error(error);
  }
  return Done{};
}

}  // namespace

std::optional<std::vector<unsigned>> parse_cpu_list(std::string_view text) {
  std::vector<unsigned> cpus;
  std::size_t pos = 0;
  for (;;) {
    const std::optional<unsigned> first = read_number(text, pos);
    if (!first) {
      return std::nullopt;
    }
    unsigned last = *first;
    if (pos < text.size() && text[pos] == '-') {
      ++pos;
      const std::optional<unsigned> end = read_number(text, pos);
      if (!end || *end < *first) {
        return std::nullopt;
      }
      last = *end;
    }
    for (unsigned cpu = *first; cpu <= last; ++cpu) {
      cpus.push_back(cpu);
    }
    if (pos == text.size()) {
      return cpus;
    }
    if (text[pos] != ',') {
      return std::nullopt;
    }
    ++pos;
  }
}

std::string cpu_list_text(std::vector<unsigned> cpus) {
  std::sort(cpus.begin(), cpus.end());
  cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
  std::string text;
  for (std::size_t i = 0; i < cpus.size();) {
    std::size_t j = i;
    while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1) {
      ++j;
    }
    text += (text.empty() ? "" : ",") + std::to_string(cpus[i]);
    if (j > i) {
      text += "-" + std::to_string(cpus[j]);
    }
    i = j + 1;
  }
  return text;
}

std::vector<unsigned> physical_cores_of(const std::string& sys_cpu_dir,
                                        const std::vector<unsigned>& cpus) {
  std::vector<unsigned> cores;
  cores.reserve(cpus.size());
  for (const unsigned cpu : cpus) {
    const std::optional<std::string> siblings = read_line_file(
        sys_cpu_dir + "/cpu" + std::to_string(cpu) + "/topology/thread_siblings_list");
    const std::optional<std::vector<unsigned>> listed =
        siblings ? parse_cpu_list(*siblings) : std::nullopt;
    // A list that leaves the CPU itself out is no description of its core.
    if (!listed || std::find(listed->begin(), listed->end(), cpu) == listed->end()) {
      cores.push_back(cpu);
    } else {
      cores.push_back(*std::min_element(listed->begin(), listed->end()));
    }
  }
  return cores;
}

std::vector<unsigned> spread_over_cores(const std::vector<unsigned>& cpus,
                                        const std::vector<unsigned>& cores) {
  // Each CPU's rank within its core: 0 for the first met, 1 for the second hardware thread.
  std::map<unsigned, std::size_t> met;
  std::vector<std::pair<std::size_t, std::size_t>> ranked;  // (rank in core, position)
  for (std::size_t i = 0; i < cpus.size(); ++i) {
    ranked.emplace_back(met[cores[i]]++, i);
  }
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<unsigned> order;
  order.reserve(cpus.size());
  for (const auto& [rank, position] : ranked) {
    order.push_back(cpus[position]);
  }
  return order;
}

std::optional<std::vector<unsigned>> online_cpus(const std::string& sys_cpu_dir) {
  const std::optional<std::string> online = read_line_file(sys_cpu_dir + "/online");
  if (!online) {
    return std::nullopt;
  }
  return parse_cpu_list(*online);
}

Result<std::vector<unsigned>> thread_cpus() {
  // The kernel refuses a set smaller than its own (EINVAL), whose size it does not tell.
  for (std::size_t count = 1024; count <= kMaxCpuNumber + 1; count *= 2) {
    CpuSet allowed(count);
    if (allowed.set == nullptr) {
      return os_error(ENOMEM);
    }
    const int error = pthread_getaffinity_np(pthread_self(), allowed.size, allowed.set);
    if (error == EINVAL) {
      continue;
    }
    if (error != 0) {
      return os_error(error);
    }
    std::vector<unsigned> cpus;
    for (std::size_t cpu = 0; cpu < count; ++cpu) {
      if (CPU_ISSET_S(cpu, allowed.size, allowed.set)) {
        cpus.push_back(static_cast<unsigned>(cpu));
      }
    }
    return cpus;
  }
  return os_error(EINVAL);
}

Result<ThreadPin> ThreadPin::to(unsigned cpu) {
  Result<std::vector<unsigned>> previous = thread_cpus();
  if (!previous.ok()) {
    return Error{previous.error()};
  }
  const Result<Done> pinned = set_thread_cpus({cpu});
  if (!pinned.ok()) {
    return Error{pinned.error()};
  }
  return ThreadPin(std::move(previous.value()));
}

ThreadPin::ThreadPin(ThreadPin&& other) noexcept : previous_(std::move(other.previous_)) {
  other.previous_.reset();
}

ThreadPin::~ThreadPin() {
  if (previous_) {
    // Nothing better to do if this fails: the thread stays on the one CPU, which costs its
    // child some time but measures nothing wrongly.
    [[maybe_unused]] const Result<Done> restored = set_thread_cpus(*previous_);
  }
}

}  // namespace sorvik
