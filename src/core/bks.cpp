#include "core/bks.h"

#include <optional>
#include <utility>
#include <vector>

#include "core/instance_names.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace sorvik {

namespace {

struct BksLine {
  std::string key;
  BksRecord record;
};

std::optional<double> parse_distance(std::string_view field) {
  // Hand-kept tables come from spreadsheets set to a decimal comma.
  std::string text(field);
  for (char& c : text) {
    if (c == ',') {
      c = '.';
    }
  }
  return parse_f64(text);
}

// Anything that is not a complete record line (headings, notes, other families) is no record.
std::optional<BksLine> parse_line(std::string_view line) {
  const std::vector<std::string_view> fields = split_whitespace(line);
  if (fields.size() < 3) {
    return std::nullopt;
  }
  std::string key = instance_key(fields[0]);
  if (!has_bks_family_prefix(key)) {
    return std::nullopt;
  }
  const std::optional<std::int32_t> vehicles = parse_i32(fields[1]);
  const std::optional<double> distance = parse_distance(fields[2]);
  if (!vehicles || !distance) {
    return std::nullopt;
  }
  return BksLine{std::move(key), BksRecord{*vehicles, *distance}};
}

// Fewer vehicles always win, the distance only breaks a tie, and an equal one keeps the entry
// that came first. Not ranks_before, which puts a NaN after every number: the table asks for a
// strictly shorter distance, and every comparison with NaN is false, so a stored NaN stays
// against as many vehicles.
bool improves_on(const BksRecord& candidate, const BksRecord& stored) {
  if (candidate.vehicles != stored.vehicles) {
    return candidate.vehicles < stored.vehicles;
  }
  return candidate.distance < stored.distance;
}

void keep_better(BksMap& map, BksLine line) {
  const auto [entry, inserted] = map.try_emplace(std::move(line.key), line.record);
  if (!inserted && improves_on(line.record, entry->second)) {
    entry->second = line.record;
  }
}

}  // namespace

BksMap parse_bks(std::string_view text) {
  BksMap map;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    if (std::optional<BksLine> parsed = parse_line(line)) {
      keep_better(map, std::move(*parsed));
    }
  }
  return map;
}

Result<BksMap> load_bks(const std::string& path) {
  // A missing table is normal (new instance sets have none yet): every run is then NO_BKS.
  if (!path_exists(path)) {
    return BksMap{};
  }
  const std::string prefix = "failed to read BKS file " + utf8_lossy(path) + ": ";
  Result<std::string> content = read_whole_file(path);
  if (!content.ok()) {
    return Error{prefix + content.error()};
  }
  if (!is_valid_utf8(content.value())) {
    return Error{prefix + "stream did not contain valid UTF-8"};
  }
  return parse_bks(content.value());
}

}  // namespace sorvik
