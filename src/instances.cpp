#include "instances.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <unordered_set>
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

constexpr std::string_view kGroupWords[] = {"LC1", "LC2", "LR1", "LR2", "LRC1", "LRC2"};
constexpr std::string_view kFamilyWords[] = {"lc", "lr", "lrc"};
constexpr std::string_view kBksSampleKeys[] = {"lc101", "lr101", "lrc101"};
constexpr std::size_t kExampleKeyCount = 10;

bool contains(const auto& words, std::string_view word) {
  return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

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

// Two spellings of a path name the same selected file when they differ only by repeated
// separators or "." components. ".." is kept: behind a symbolic link, dropping it lexically
// could name another file.
std::string path_identity(std::string_view path) {
  std::string identity = path.starts_with('/') ? "/" : "";
  bool first_component = true;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    const std::string_view component = path.substr(start, end - start);
    if (!component.empty() && component != ".") {
      if (!first_component) {
        identity.push_back('/');
      }
      identity.append(component);
      first_component = false;
    }
    start = end + 1;
  }
  return identity;
}

// Every selected path once, in the order first added. The first spelling of a file is the one
// kept and handed to the solver, so the outcome never depends on hashing.
struct Selection {
  std::vector<std::string> paths;
  std::unordered_set<std::string> identities;
};

void add_to_selection(Selection& selection, std::string path) {
  if (selection.identities.insert(path_identity(path)).second) {
    selection.paths.push_back(std::move(path));
  }
}

// Lookups into the discovered list by instance key and by lower-cased file name.
struct InstanceTables {
  std::vector<std::string> keys;  // one per discovered path, in discovered order
  std::unordered_map<std::string, std::size_t> by_stem;
  std::unordered_map<std::string, std::size_t> by_file_name;
};

Result<InstanceTables> build_tables(const std::vector<std::string>& discovered) {
  InstanceTables tables;
  tables.keys.reserve(discovered.size());
  tables.by_stem.reserve(discovered.size());
  tables.by_file_name.reserve(discovered.size());
  for (std::size_t index = 0; index < discovered.size(); ++index) {
    const std::string& path = discovered[index];
    // Discovery admits only UTF-8 names, so these guard the tables' keys rather than expect
    // to fire.
    const std::optional<std::string_view> name = file_name(path);
    if (!name || !is_valid_utf8(name_stem(*name))) {
      return Error{"invalid stem UTF-8: " + utf8_lossy(path)};
    }
    if (!is_valid_utf8(*name)) {
      return Error{"invalid file name UTF-8: " + utf8_lossy(path)};
    }
    std::string key = ascii_lower(name_stem(*name));
    // Names that differ only in case share a key; the later path is the one a name reaches.
    tables.by_stem.insert_or_assign(key, index);
    tables.by_file_name.insert_or_assign(ascii_lower(*name), index);
    tables.keys.push_back(std::move(key));
  }
  return tables;
}

// The file name of a value with A-Z lowered; empty when it has none or it is not UTF-8.
std::string file_name_lower(std::string_view path) {
  const std::optional<std::string_view> name = file_name(path);
  if (!name || !is_valid_utf8(*name)) {
    return {};
  }
  return ascii_lower(*name);
}

std::optional<std::size_t> find_index(const std::unordered_map<std::string, std::size_t>& table,
                                      const std::string& key) {
  const auto found = table.find(key);
  if (found == table.end()) {
    return std::nullopt;
  }
  return found->second;
}

// One path for an instance value, by the first rule that applies; the order of the rules
// decides which file a value names when several would.
Result<std::string> resolve_instance_value(const std::string& value, const std::string& directory,
                                           const std::vector<std::string>& discovered,
                                           const InstanceTables& tables) {
  // The only place where the current directory matters: a path the user can see from there.
  if (is_regular_file(value)) {
    return canonical_path(value).value_or(value);
  }
  const std::string stem = stem_lower(value);
  if (const std::optional<std::size_t> index = find_index(tables.by_stem, stem)) {
    return discovered[*index];
  }
  if (const std::optional<std::size_t> index = find_index(tables.by_file_name, file_name_lower(value))) {
    return discovered[*index];
  }
  // Reaches files discovery does not list, such as those in subdirectories.
  std::string joined = join_path(directory, value);
  if (is_regular_file(joined)) {
    return joined;
  }
  // Reaches files discovery excludes by name, such as bks_all.txt named as bks_all.
  std::string by_stem = join_path(directory, stem + ".txt");
  if (is_regular_file(by_stem)) {
    return by_stem;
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
  if (contains(kGroupWords, upper)) {
    return {GroupKind::kGroup, lower + "_", {}};
  }
  if (contains(kFamilyWords, lower)) {
    return {GroupKind::kFamily, lower, {}};
  }
  return {GroupKind::kPattern, {}, utf8_code_points(lower)};
}

// lc101 belongs to the family lc; lc, lc1_8_1 and lcx1 do not.
bool is_family_member(std::string_view key, std::string_view family) {
  if (!key.starts_with(family) || key.size() == family.size()) {
    return false;
  }
  const std::string_view number = key.substr(family.size());
  return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool match_characters(std::u32string_view pattern, std::u32string_view text) {
  std::size_t p = 0;
  std::size_t s = 0;
  std::optional<std::size_t> star;  // pattern position of the last "*" passed
  std::size_t star_text = 0;        // text position where that star's span ends so far
  while (s < text.size()) {
    // A "*" in the text meets a "*" in the pattern as an ordinary character first.
    if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == text[s])) {
      ++p;
      ++s;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      star = p;
      star_text = s;
      ++p;
    } else if (star) {
      ++star_text;
      s = star_text;
      p = *star + 1;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') {
    ++p;
  }
  return p == pattern.size();
}

bool rule_selects(const GroupRule& rule, const std::string& key) {
  switch (rule.kind) {
    case GroupKind::kAll:
      return true;
    case GroupKind::kAllBks:
      return contains(kBksSampleKeys, key);
    case GroupKind::kGroup:
      return key.starts_with(rule.word);
    case GroupKind::kFamily:
      return is_family_member(key, rule.word);
    case GroupKind::kPattern:
      return match_characters(rule.pattern, utf8_code_points(key));
  }
  return false;
}

// Indices into the discovered list of the paths a group value selects.
std::vector<std::size_t> select_group(std::string_view value, const std::vector<std::string>& keys) {
  const GroupRule rule = classify_group(trim_whitespace(value));
  std::vector<std::size_t> selected;
  for (std::size_t index = 0; index < keys.size(); ++index) {
    if (rule_selects(rule, keys[index])) {
      selected.push_back(index);
    }
  }
  return selected;
}

std::string example_keys(const std::vector<std::string>& keys) {
  std::string joined;
  for (std::size_t index = 0; index < keys.size() && index < kExampleKeyCount; ++index) {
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

Result<std::vector<std::string>> resolve_instances(const std::string& project_root,
                                                   const std::vector<std::string>& instance_values,
                                                   const std::vector<std::string>& group_values) {
  Result<std::vector<std::string>> discovered = discover_instance_files(project_root);
  if (!discovered.ok() || (instance_values.empty() && group_values.empty())) {
    return discovered;
  }
  const std::vector<std::string>& paths = discovered.value();
  const Result<InstanceTables> tables = build_tables(paths);
  if (!tables.ok()) {
    return Error{tables.error()};
  }

  Selection selection;
  const std::string directory = instance_directory(project_root);
  // All instance values come before any group value, so a bad instance is reported first.
  for (const std::string& value : instance_values) {
    Result<std::string> path = resolve_instance_value(value, directory, paths, tables.value());
    if (!path.ok()) {
      return Error{path.error()};
    }
    add_to_selection(selection, std::move(path.value()));
  }
  for (const std::string& value : group_values) {
    const std::vector<std::size_t> selected = select_group(value, tables.value().keys);
    if (selected.empty()) {
      return Error{"Group/pattern '" + value + "' matched 0 instances. Examples available: " +
                   example_keys(tables.value().keys)};
    }
    for (std::size_t index : selected) {
      add_to_selection(selection, paths[index]);
    }
  }
  return sorted_by_key(std::move(selection.paths));
}

bool wildcard_match(std::string_view pattern, std::string_view text) {
  return match_characters(utf8_code_points(ascii_lower(pattern)), utf8_code_points(text));
}

}  // namespace sorvik
