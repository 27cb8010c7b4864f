#include "instances.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <numeric>
#include <optional>
#include <utility>

#include "platform/fs.h"
#include "platform/os.h"
#include "platform/path.h"
#include "platform/text.h"

namespace sorvik {

namespace {

// Files that live beside the instances without being instances: best-known-solution files and
// what earlier runs or experiments left there. Byte-exact and case-sensitive, so BKS_all.txt
// and Test_small.txt still count as instances.
constexpr std::string_view kExcludedName = "bks.txt";
constexpr std::string_view kExcludedPrefixes[] = {"bks_", "result_", "test_"};

bool has_instance_extension(std::string_view name) {
  const std::optional<std::string_view> extension = name_extension(name);
  return extension && *extension == "txt";
}

bool is_excluded_name(std::string_view name) {
  return name == kExcludedName ||
         std::any_of(std::begin(kExcludedPrefixes), std::end(kExcludedPrefixes),
                     [name](std::string_view prefix) { return name.starts_with(prefix); });
}

// Sorts by instance key; equal keys keep their order. Keys are computed once per path: over
// 100,000 paths, recomputing them at every comparison would cost more than the listing itself.
std::vector<std::string> sorted_by_key(std::vector<std::string> paths) {
  std::vector<std::string> keys;
  keys.reserve(paths.size());
  for (const std::string& path : paths) {
    keys.push_back(stem_lower(path));
  }
  std::vector<std::size_t> order(paths.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // std::string compares its bytes as unsigned char and puts a prefix first: the key order.
  std::stable_sort(order.begin(), order.end(),
                   [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<std::string> sorted;
  sorted.reserve(paths.size());
  for (std::size_t index : order) {
    sorted.push_back(std::move(paths[index]));
  }
  return sorted;
}

}  // namespace

std::string instance_directory(const std::string& project_root) {
  return join_path(project_root, "instances");
}

Result<std::vector<std::string>> discover_instance_files(const std::string& project_root) {
  const std::string directory = instance_directory(project_root);
  const DirectoryListing listing = list_directory(directory);
  if (listing.open_errno != 0) {
    return Error{"failed to read " + utf8_lossy(directory) + ": " + os_error_text(listing.open_errno)};
  }
  std::vector<std::string> paths;
  for (const std::string& name : listing.names) {
    // Names are bytes: one without the extension is skipped whatever its encoding, and only
    // a would-be instance with an unusable name is worth stopping for.
    if (!has_instance_extension(name)) {
      continue;
    }
    std::string path = join_path(directory, name);
    if (!is_valid_utf8(name)) {
      return Error{"invalid UTF-8 file name: " + utf8_lossy(path)};
    }
    if (!is_excluded_name(name)) {
      paths.push_back(std::move(path));
    }
  }
  // The entries read before a failed one were looked at first, as a one-pass listing would.
  if (listing.entry_errno != 0) {
    return Error{"failed to read dir entry: " + os_error_text(listing.entry_errno)};
  }
  return sorted_by_key(std::move(paths));
}

std::string stem_lower(std::string_view path) {
  const std::optional<std::string_view> name = file_name(path);
  if (!name) {
    return {};
  }
  const std::string_view stem = name_stem(*name);
  if (!is_valid_utf8(stem)) {
    return {};
  }
  return ascii_lower(stem);
}

// Stand-in until selection lands: every value is ignored and everything discovered runs.
Result<std::vector<std::string>> resolve_instances(const std::string& project_root,
                                                   const std::vector<std::string>&,
                                                   const std::vector<std::string>&) {
  return discover_instance_files(project_root);
}

bool wildcard_match(std::string_view, std::string_view) { return false; }

}  // namespace sorvik
