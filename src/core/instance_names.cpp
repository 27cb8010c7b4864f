/*
 * Turns instance names and paths into keys, display names, groups and sortable ranks. Paths are
 * first cut to a file stem that must be valid UTF-8, while the other functions take a name or key
 * directly. One parser recognises the two published spellings, and both the class lookup and the
 * rank are built on it, so they agree on which names belong to the scheme. Everything here is a
 * pure function of its arguments.
 */
#include "core/instance_names.h"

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

// Plain range tests do not depend on the locale and take the negative char values that UTF-8 bytes
// can have.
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
  const std::size_t underscore = name.find('_');
  if (underscore != std::string_view::npos) {
    return ascii_upper(name.substr(0, underscore));
  }
  // Without an underscore the leading letters are the group: lc101 stops at index 2 and gives LC.
  // A name that is all letters, or starts with none, is its own group, so foo gives FOO.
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
  // A bare family name must be refused here, because all_of is true for the empty rest.
  if (!key.starts_with(family) || key.size() == family.size()) {
    return false;
  }
  const std::string_view number = key.substr(family.size());
  return std::all_of(number.begin(), number.end(), is_ascii_digit);
}

bool has_bks_family_prefix(std::string_view key) {
  return key.starts_with("lc") || key.starts_with("lr");
}

namespace {

// An instance of the published scheme: its class and size, and the text of its number within
// the class (lc101 -> "01", LC1_8_10 -> "10").
struct SchemeName {
  InstanceClass instance_class;
  std::string number;
};

std::optional<SchemeName> scheme_name(std::string_view name) {
  const std::string key = instance_key(name);
  const std::size_t underscore = key.find('_');
  if (underscore == std::string::npos) {
    // The 100-task set: family, class digit, instance number (lc101, lrc208).
    const std::string_view family =
        key.starts_with("lrc") ? std::string_view("lrc") : std::string_view(key).substr(0, 2);
    // The longer lrc is tried first, since lrc208 also begins with lr and would leave c208, which
    // is not all digits. The size test asks for a class digit and at least one digit after it, so
    // lc1 is refused.
    if (!is_family_word(family) || !is_family_member(key, family) ||
        key.size() < family.size() + 2) {
      return std::nullopt;
    }
    const char class_digit = key[family.size()];
    if (class_digit != '1' && class_digit != '2') {
      return std::nullopt;
    }
    return SchemeName{InstanceClass{ascii_upper(family) + class_digit, 100},
                      key.substr(family.size() + 1)};
  }
  // The larger sets: group, hundreds of tasks, instance number (LC1_8_1 has 800 tasks).
  const std::string group = ascii_upper(key.substr(0, underscore));
  const std::string_view rest = std::string_view(key).substr(underscore + 1);
  const std::size_t second = rest.find('_');
  // The last test refuses an empty number, as in LC1_8_. The number's text is not checked further:
  // LC1_8_x still has class LC1 and size 800, and instance_rank sorts out whether it is a number.
  if (!is_group_word(group) || second == std::string_view::npos || second + 1 == rest.size()) {
    return std::nullopt;
  }
  const std::optional<std::uint64_t> hundreds = parse_u64(rest.substr(0, second));
  const bool digits_only = std::all_of(rest.begin(), rest.begin() + second, is_ascii_digit);
  // The upper bound keeps the product below at 100000 or less, well within 32 bits.
  if (!hundreds || !digits_only || *hundreds == 0 || *hundreds > 1000) {
    return std::nullopt;
  }
  return SchemeName{InstanceClass{group, static_cast<std::uint32_t>(*hundreds * 100)},
                    std::string(rest.substr(second + 1))};
}

}  // namespace

std::optional<InstanceClass> instance_class(std::string_view name) {
  std::optional<SchemeName> scheme = scheme_name(name);
  if (!scheme) {
    return std::nullopt;
  }
  return std::move(scheme->instance_class);
}

// The flags start out true and false orders before true, so a name that returns early sorts after
// the scheme's names, by key alone. lr21 and lr201 both get number 1 in LR2 100, and only the key
// separates them.
InstanceRank instance_rank(std::string_view name) {
  InstanceRank rank;
  rank.key = instance_key(name);
  const std::optional<SchemeName> scheme = scheme_name(name);
  if (!scheme) {
    return rank;
  }
  rank.outside_scheme = false;
  rank.size = scheme->instance_class.size;
  rank.class_name = scheme->instance_class.name;
  const bool digits = std::all_of(scheme->number.begin(), scheme->number.end(), is_ascii_digit);
  const std::optional<std::uint64_t> number = parse_u64(scheme->number);
  if (digits && number) {
    rank.without_number = false;
    rank.number = *number;
  }
  return rank;
}

std::string class_label(const InstanceClass& instance_class) {
  return instance_class.name + " " + std::to_string(instance_class.size);
}

}  // namespace sorvik
