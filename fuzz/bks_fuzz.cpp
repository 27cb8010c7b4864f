// The table of best known solutions is hand-kept text: any bytes may be in it. Besides not
// crashing, what is read must not depend on how the table happens to be written down:
// - every key is a lowered key of one of the families the table holds;
// - CRLF line ends read as LF ones;
// - the order of the lines decides nothing but which of two equal-ranked records stays;
// - the records written back out as plain lines read as the same table.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/bks.h"
#include "core/instance_names.h"
#include "fuzz_check.h"
#include "platform/text.h"

namespace {

using sorvik::BksMap;

bool same_table(const BksMap& a, const BksMap& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (const auto& [key, record] : a) {
    const auto found = b.find(key);
    if (found == b.end() || found->second.vehicles != record.vehicles ||
        !sorvik_fuzz::same_double(found->second.distance, record.distance)) {
      return false;
    }
  }
  return true;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (true) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) {
      return lines;
    }
    text.remove_prefix(end + 1);
  }
}

std::string with_crlf(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out += '\r';
    }
    out += c;
  }
  return out;
}

std::string reversed_lines(std::string_view text) {
  std::vector<std::string_view> lines = lines_of(text);
  std::string out;
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    out.append(*line);
    out += '\n';
  }
  return out;
}

std::string written_out(const BksMap& table) {
  std::string out;
  for (const auto& [key, record] : table) {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, " %d %.17g\n", record.vehicles, record.distance);
    out += key;
    out += numbers;
  }
  return out;
}

// Of several records for a key the fewest vehicles win, then the shortest distance. Only a NaN
// distance, which compares with nothing, lets the order choose between records.
void check_same_ranking(const BksMap& a, const BksMap& b) {
  FUZZ_CHECK(a.size() == b.size());
  for (const auto& [key, record] : a) {
    const auto found = b.find(key);
    FUZZ_CHECK(found != b.end());
    FUZZ_CHECK(found->second.vehicles == record.vehicles);
    if (!std::isnan(record.distance) && !std::isnan(found->second.distance)) {
      FUZZ_CHECK(found->second.distance == record.distance);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const BksMap table = sorvik::parse_bks(text);

  for (const auto& [key, record] : table) {
    FUZZ_CHECK(sorvik::ascii_lower(key) == key);
    FUZZ_CHECK(sorvik::has_bks_family_prefix(key));
  }
  FUZZ_CHECK(same_table(sorvik::parse_bks(with_crlf(text)), table));
  check_same_ranking(sorvik::parse_bks(reversed_lines(text)), table);
  FUZZ_CHECK(same_table(sorvik::parse_bks(written_out(table)), table));
  return 0;
}
