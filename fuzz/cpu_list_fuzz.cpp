// The CPU list grammar (SORVIK_PIN_CPUS, and the kernel's topology files), held against a
// plain reading of its rule: the text is items separated by commas, each a number or a range
// a-b with a <= b, of digits only, no number above kMaxCpuNumber. The two must accept the same
// texts and give the same CPUs in the same order, and the canonical spelling of what was read
// must read back to the same set.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/cpus.h"

namespace {

// A number of the grammar: digits, at most kMaxCpuNumber however many leading zeros it has.
std::optional<unsigned> plain_number(const std::string& digits) {
  const std::size_t first = digits.find_first_not_of('0');
  const std::string significant = first == std::string::npos ? "0" : digits.substr(first);
  if (significant.size() > 5) {
    return std::nullopt;
  }
  const unsigned long value = std::stoul(significant);
  if (value > sorvik::kMaxCpuNumber) {
    return std::nullopt;
  }
  return static_cast<unsigned>(value);
}

std::optional<std::vector<unsigned>> plain_cpu_list(const std::string& text) {
  static const std::regex item("([0-9]+)(?:-([0-9]+))?");
  std::vector<unsigned> cpus;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    std::smatch parts;
    const std::string piece = text.substr(start, comma - start);
    if (!std::regex_match(piece, parts, item)) {
      return std::nullopt;
    }
    const std::optional<unsigned> low = plain_number(parts[1].str());
    const std::optional<unsigned> high = parts[2].matched ? plain_number(parts[2].str()) : low;
    if (!low || !high || *high < *low) {
      return std::nullopt;
    }
    for (unsigned cpu = *low; cpu <= *high; ++cpu) {
      cpus.push_back(cpu);
    }
    if (comma == text.size()) {
      return cpus;
    }
    start = comma + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A range expands to up to 65536 CPUs; a few of them are enough to find what is wrong.
  if (size > 256) {
    return 0;
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::vector<unsigned>> read = sorvik::parse_cpu_list(text);
  FUZZ_CHECK(read == plain_cpu_list(text));
  if (read) {
    std::vector<unsigned> set = *read;
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    FUZZ_CHECK(sorvik::parse_cpu_list(sorvik::cpu_list_text(*read)) == set);
  }
  return 0;
}
