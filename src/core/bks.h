#pragma once

// The table of best known solutions, read once before any run.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/result.h"

namespace sorvik {

struct BksRecord {
  std::int32_t vehicles = 0;
  double distance = 0.0;
};

// Keyed by instance name with A-Z lowered.
using BksMap = std::unordered_map<std::string, BksRecord>;

// An empty map when nothing exists at `path`; the read error when it exists but cannot be read
// as UTF-8 text.
Result<BksMap> load_bks(const std::string& path);

// The records of a file's text. Lines that are not records are skipped silently; of two
// records for one key the better one stays.
BksMap parse_bks(std::string_view text);

}  // namespace sorvik
