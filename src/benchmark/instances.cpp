#include "benchmark/instances.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>

#include "core/instance_names.h"
#include "platform/fs.h"
#include "platform/os.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/wildcard.h"

namespace sorvik {

namespace {

// Files that live beside the instances without being instances: best-known-solution files and
// what earlier runs or experiments left there. Byte-exact and case-sensitive, so BKS_all.txt
// and Test_small.txt still count as instances.
constexpr std::string_view kExcludedName = "bks.txt";
constexpr std::string_view kExcludedPrefixes[] = {"bks_", "result_", "test_"};

constexpr std::string_view kBksSampleKeys[] = {"lc101", "lr101", "lrc101"};
constexpr std::size_t kExampleKeyCount = 10;

bool has_instance_extension(std::string_view name) {
  const std::optional<std::string_view> extension = name_extension(name);
  return extension && *extension == "txt";
}

bool is_excluded_name(std::string_view name) {
  return name == kExcludedName ||
         std::any_of(std::begin(kExcludedPrefixes), std::end(kExcludedPrefixes),
                     [name](std::string_view prefix) { return name.starts_with(prefix); });
}

// Paths with their instance keys, computed once: over 100,000 paths, recomputing a key at every
// comparison or at every later use would cost more than the directory listing itself.
struct KeyedPaths {
  std::vector<std::string> paths;
  std::vector<std::string> keys;
};

void push_keyed(KeyedPaths& list, std::string path, std::string key) {
  list.paths.push_back(std::move(path));
  list.keys.push_back(std::move(key));
}

// Orders by key, equal keys keeping their order. std::string compares bytes as unsigned char
// and puts a prefix first, which is the key order.
void sort_by_key(KeyedPaths& list) {
  // One group, or everything: the selection is often in key order already.
  if (std::is_sorted(list.keys.begin(), list.keys.end())) {
    return;
  }
  std::vector<std::size_t> order(list.paths.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&list](std::size_t a, std::size_t b) { return list.keys[a] < list.keys[b]; });
  KeyedPaths sorted;
  sorted.paths.reserve(order.size());
  sorted.keys.reserve(order.size());
  for (std::size_t index : order) {
    push_keyed(sorted, std::move(list.paths[index]), std::move(list.keys[index]));
  }
  list = std::move(sorted);
}

Result<KeyedPaths> discover_keyed(const std::string& project_root) {
  const std::string directory = instance_directory(project_root);
  const DirectoryListing listing = list_directory(directory);
  if (listing.open_errno != 0) {
    return Error{"failed to read " + utf8_lossy(directory) + ": " +
                 os_error_text(listing.open_errno)};
  }
  KeyedPaths found;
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
      std::string key = stem_lower(path);
      push_keyed(found, std::move(path), std::move(key));
    }
  }
  // The entries read before a failed one were looked at first, as a one-pass listing would.
  if (listing.entry_errno != 0) {
    return Error{"failed to read dir entry: " + os_error_text(listing.entry_errno)};
  }
  sort_by_key(found);
  return found;
}

// Discovery admits only UTF-8 names, so this guards the lookups rather than expects to fire.
Result<Done> check_names(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    const std::optional<std::string_view> name = file_name(path);
    if (!name || !is_valid_utf8(name_stem(*name))) {
      return Error{"invalid stem UTF-8: " + utf8_lossy(path)};
    }
    if (!is_valid_utf8(*name)) {
      return Error{"invalid file name UTF-8: " + utf8_lossy(path)};
    }
  }
  return Done{};
}

// Instance key to discovered index. Names that differ only in case share a key; the later path
// is the one a name reaches.
std::unordered_map<std::string, std::size_t> stem_table(const std::vector<std::string>& keys) {
  std::unordered_map<std::string, std::size_t> table;
  table.reserve(keys.size());
  for (std::size_t index = 0; index < keys.size(); ++index) {
    table.insert_or_assign(keys[index], index);
  }
  return table;
}

// Every selected path once, in the order first added; the first spelling of a file is the one
// kept. Discovered paths are distinct files and are told apart by index, which keeps a group
// of 100,000 cheap; only a path an instance value found elsewhere needs the spelling test.
struct Selection {
  KeyedPaths candidates;  // the discovered paths, then those found elsewhere
  std::size_t discovered_count = 0;
  std::vector<bool> taken;         // per discovered path
  std::vector<std::size_t> added;  // candidate indices, in the order first added
  std::unordered_map<std::string, std::size_t> identities;  // filled at the first outside path
  bool identities_filled = false;
};

Selection start_selection(KeyedPaths discovered) {
  Selection selection;
  selection.discovered_count = discovered.paths.size();
  selection.taken.assign(selection.discovered_count, false);
  selection.candidates = std::move(discovered);
  return selection;
}

void add_discovered(Selection& selection, std::size_t index) {
  if (!selection.taken[index]) {
    selection.taken[index] = true;
    selection.added.push_back(index);
  }
}

void add_found_path(Selection& selection, std::string path) {
  if (!selection.identities_filled) {
    for (std::size_t index = 0; index < selection.discovered_count; ++index) {
      selection.identities.emplace(path_identity(selection.candidates.paths[index]), index);
    }
    selection.identities_filled = true;
  }
  const std::size_t next = selection.candidates.paths.size();
  const auto [known, is_new] = selection.identities.emplace(path_identity(path), next);
  if (!is_new) {
    // A discovered file not selected yet: this spelling comes first, so it is the one run.
    if (known->second >= selection.discovered_count || selection.taken[known->second]) {
      return;
    }
    selection.taken[known->second] = true;
  }
  std::string key = stem_lower(path);
  push_keyed(selection.candidates, std::move(path), std::move(key));
  selection.added.push_back(next);
}

// The selected paths in run order.
std::vector<std::string> finish_selection(Selection& selection) {
  KeyedPaths run_list;
  run_list.paths.reserve(selection.added.size());
  run_list.keys.reserve(selection.added.size());
  for (std::size_t index : selection.added) {
    push_keyed(run_list, std::move(selection.candidates.paths[index]),
               std::move(selection.candidates.keys[index]));
  }
  sort_by_key(run_list);
  return std::move(run_list.paths);
}

// Where an instance value leads: a discovered path by its index, or a path found elsewhere.
using FoundInstance = std::variant<std::size_t, std::string>;

std::optional<std::size_t> find_index(const std::unordered_map<std::string, std::size_t>& table,
                                      const std::string& key) {
  const auto found = table.find(key);
  if (found == table.end()) {
    return std::nullopt;
  }
  return found->second;
}

// The lookup by lower-cased file name. Every discovered name is its stem and ".txt", so the
// file-name table is the stem table under keys that end in ".txt"; no second table is built.
std::optional<std::size_t> find_by_file_name(
    const std::unordered_map<std::string, std::size_t>& stems, std::string_view value) {
  const std::optional<std::string_view> name = file_name(value);
  if (!name || !is_valid_utf8(*name)) {
    return std::nullopt;
  }
  const std::string lowered = ascii_lower(*name);
  constexpr std::string_view kSuffix = ".txt";
  if (lowered.size() <= kSuffix.size() || !lowered.ends_with(kSuffix)) {
    return std::nullopt;
  }
  return find_index(stems, lowered.substr(0, lowered.size() - kSuffix.size()));
}

// One path for an instance value, by the first rule that applies; the order of the rules
// decides which file a value names when several would.
Result<FoundInstance> resolve_instance_value(
    const std::string& value, const std::string& directory,
    const std::unordered_map<std::string, std::size_t>& stems) {
  // The only place where the current directory matters: a path the user can see from there.
  if (is_regular_file(value)) {
    return FoundInstance{canonical_path(value).value_or(value)};
  }
  const std::string stem = stem_lower(value);
  if (const std::optional<std::size_t> index = find_index(stems, stem)) {
    return FoundInstance{*index};
  }
  if (const std::optional<std::size_t> index = find_by_file_name(stems, value)) {
    return FoundInstance{*index};
  }
  // Reaches files discovery does not list, such as those in subdirectories.
  std::string joined = join_path(directory, value);
  if (is_regular_file(joined)) {
    return FoundInstance{std::move(joined)};
  }
  // Reaches files discovery excludes by name, such as bks_all.txt named as bks_all.
  std::string by_stem = join_path(directory, stem + ".txt");
  if (is_regular_file(by_stem)) {
    return FoundInstance{std::move(by_stem)};
  }
  return Error{"Cannot resolve instance '" + value + "'"};
}

enum class GroupKind { kAll, kAllBks, kGroup, kFamily, kPattern };

struct GroupRule {
  GroupKind kind;
  std::string word;        // kGroup: the lower-cased group and "_"; kFamily: the family
  std::u32string pattern;  // kPattern: the pattern's characters, A-Z lowered
};

GroupRule classify_group(std::string_view trimmed) {
  const std::string upper = ascii_upper(trimmed);
  const std::string lower = ascii_lower(trimmed);
  if (upper == "ALL") {
    return {GroupKind::kAll, {}, {}};
  }
  if (upper == "ALL_BKS") {
    return {GroupKind::kAllBks, {}, {}};
  }
  // The prefix is ASCII only, so "the stem raised begins with LC1_" is the same test as "the
  // key begins with lc1_", and the keys are at hand already.
  if (is_group_word(upper)) {
    return {GroupKind::kGroup, lower + "_", {}};
  }
  if (is_family_word(lower)) {
    return {GroupKind::kFamily, lower, {}};
  }
  return {GroupKind::kPattern, {}, utf8_code_points(lower)};
}

bool rule_selects(const GroupRule& rule, const std::string& key) {
  switch (rule.kind) {
    case GroupKind::kAll:
      return true;
    case GroupKind::kAllBks:
      return std::find(std::begin(kBksSampleKeys), std::end(kBksSampleKeys), key) !=
             std::end(kBksSampleKeys);
    case GroupKind::kGroup:
      return key.starts_with(rule.word);
    case GroupKind::kFamily:
      return is_family_member(key, rule.word);
    case GroupKind::kPattern:
      return matches_wildcard(rule.pattern, key);
  }
  return false;
}

// Adds what a group value selects; false when it selects nothing.
bool add_group(Selection& selection, std::string_view value) {
  const GroupRule rule = classify_group(trim_whitespace(value));
  bool any = false;
  for (std::size_t index = 0; index < selection.discovered_count; ++index) {
    if (rule_selects(rule, selection.candidates.keys[index])) {
      add_discovered(selection, index);
      any = true;
    }
  }
  return any;
}

std::string example_keys(const std::vector<std::string>& keys, std::size_t discovered_count) {
  std::string joined;
  for (std::size_t index = 0; index < discovered_count && index < kExampleKeyCount; ++index) {
    if (index > 0) {
      joined += ", ";
    }
    joined += keys[index];
  }
  return joined;
}

}  // namespace

std::string instance_directory(const std::string& project_root) {
  return join_path(project_root, "instances");
}

Result<std::vector<std::string>> discover_instance_files(const std::string& project_root) {
  Result<KeyedPaths> discovered = discover_keyed(project_root);
  if (!discovered.ok()) {
    return Error{discovered.error()};
  }
  return std::move(discovered.value().paths);
}

Result<std::vector<std::string>> resolve_instances(const std::string& project_root,
                                                   const std::vector<std::string>& instance_values,
                                                   const std::vector<std::string>& group_values) {
  Result<KeyedPaths> discovered = discover_keyed(project_root);
  if (!discovered.ok()) {
    return Error{discovered.error()};
  }
  if (instance_values.empty() && group_values.empty()) {
    return std::move(discovered.value().paths);
  }
  if (const Result<Done> names = check_names(discovered.value().paths); !names.ok()) {
    return Error{names.error()};
  }
  Selection selection = start_selection(std::move(discovered.value()));

  // All instance values come before any group value, so a bad instance is reported first.
  if (!instance_values.empty()) {
    const std::unordered_map<std::string, std::size_t> stems =
        stem_table(selection.candidates.keys);
    const std::string directory = instance_directory(project_root);
    for (const std::string& value : instance_values) {
      Result<FoundInstance> found = resolve_instance_value(value, directory, stems);
      if (!found.ok()) {
        return Error{found.error()};
      }
      if (const std::size_t* index = std::get_if<std::size_t>(&found.value())) {
        add_discovered(selection, *index);
      } else {
        add_found_path(selection, std::move(std::get<std::string>(found.value())));
      }
    }
  }
  for (const std::string& value : group_values) {
    if (!add_group(selection, value)) {
      return Error{"Group/pattern '" + value + "' matched 0 instances. Examples available: " +
                   example_keys(selection.candidates.keys, selection.discovered_count)};
    }
  }
  return finish_selection(selection);
}

bool wildcard_match(std::string_view pattern, std::string_view text) {
  return matches_wildcard(utf8_code_points(ascii_lower(pattern)), text);
}

}  // namespace sorvik
