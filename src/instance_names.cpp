/*
 * Derives names and lookup keys from instance paths, and sorts names into groups and families by
 * their spelling alone, without touching the file system. Matching is byte-exact, so the case of
 * an argument matters: keys and family words are lower case, group words upper case.
 */
#include "instance_names.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "platform/path.h"
#include "platform/text.h"

namespace sorvik {

namespace {

constexpr std::string_view kGroupWords[] = {"LC1", "LC2", "LR1", "LR2", "LRC1", "LRC2"};
constexpr std::string_view kFamilyWords[] = {"lc", "lr", "lrc"};
constexpr std::string_view kInvalidName = "<invalid>";

bool contains(const auto& words, std::string_view word) {
  return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

// Plain ranges, since std::isalpha depends on the locale and is undefined for negative char
// values, which UTF-8 bytes can be.
bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// The stem of a path's file name when it is usable as a name at all.
std::optional<std::string_view> valid_stem(std::string_view path) {
  const std::optional<std::string_view> name = file_name(path);
  if (!name) {
    return std::nullopt;
  }
  const std::string_view stem = name_stem(*name);
  if (!is_valid_utf8(stem)) {
    return std::nullopt;
  }
  return stem;
}

}  // namespace

std::string stem_lower(std::string_view path) {
  // An unusable path gives an empty key here, while run_name gives a visible placeholder and keeps
  // the case of a usable stem.
  const std::optional<std::string_view> stem = valid_stem(path);
  return stem ? ascii_lower(*stem) : std::string();
}

std::string instance_key(std::string_view name) {
  return ascii_lower(name);
}

std::string run_name(std::string_view instance_path) {
  const std::optional<std::string_view> stem = valid_stem(instance_path);
  return std::string(stem ? *stem : kInvalidName);
}

std::string group_of(std::string_view name) {
  // The first underscore decides before the letters do: "lc1_2_1" gives "LC1", "lc101" gives "LC".
  // A name that is all letters, or starts with none, is returned whole in upper case.
  const std::size_t underscore = name.find('_');
  if (underscore != std::string_view::npos) {
    return ascii_upper(name.substr(0, underscore));
  }
  const auto letters_end = std::find_if_not(name.begin(), name.end(), is_ascii_letter);
  const auto letters = static_cast<std::size_t>(letters_end - name.begin());
  if (letters > 0 && letters < name.size()) {
    return ascii_upper(name.substr(0, letters));
  }
  return ascii_upper(name);
}

bool is_group_word(std::string_view upper) {
  return contains(kGroupWords, upper);
}

bool is_family_word(std::string_view lower) {
  return contains(kFamilyWords, lower);
}

bool is_family_member(std::string_view key, std::string_view family) {
  // The size test is needed because all_of is true for an empty range, which would make "lc" a
  // member of itself. "lrc101" is not in "lr", as "c101" is not all digits.
  if (!key.starts_with(family) || key.size() == family.size()) {
    return false;
  }
  const std::string_view number = key.substr(family.size());
  return std::all_of(number.begin(), number.end(), is_ascii_digit);
}

bool has_bks_family_prefix(std::string_view key) {
  // "lr" covers the "lrc" keys too.
  return key.starts_with("lc") || key.starts_with("lr");
}

}  // namespace sorvik
