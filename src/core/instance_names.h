#pragma once

// Every rule about what an instance is called: the key that orders instances and finds their
// best known solutions, the name a run shows, and the group and family words of the published
// set. Discovery, selection, the runs and the report all apply these, so they live in one place.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorvik {

// The instance key of a path: its file stem with A-Z lowered; empty when the path has no file
// name or the stem is not UTF-8.
std::string stem_lower(std::string_view path);

// The key of a name as a run shows it (LC1_8_1 -> lc1_8_1): A-Z lowered, nothing else changed.
std::string instance_key(std::string_view name);

// The name a run of `instance_path` shows: the file stem, or "<invalid>" when there is no file
// name or the stem is not UTF-8.
std::string run_name(std::string_view instance_path);

// The group column of an instance name: LC1_8_1 -> LC1, lc101 -> LC.
std::string group_of(std::string_view name);

// Whether a --groups value, A-Z raised, is one of the six groups LC1 ... LRC2.
bool is_group_word(std::string_view upper);

// Whether a --groups value, A-Z lowered, is one of the families lc, lr, lrc.
bool is_family_word(std::string_view lower);

// Whether a key is a family's name followed by digits only: lc101 belongs to lc; lc, lc1_8_1
// and lcx1 do not.
bool is_family_member(std::string_view key, std::string_view family);

// Whether a key can be a record of the best-known-solution table: it begins with lc or lr.
bool has_bks_family_prefix(std::string_view key);

// The class and nominal size under which the literature's tables report an instance.
struct InstanceClass {
  std::string name;    // LC1 ... LRC2
  std::uint32_t size;  // 100, 200, 400, ..., 1000: the number of tasks the set is named for
};

// lc101 and lc1xx -> LC1 100, lrc205 -> LRC2 100, LC1_8_1 -> LC1 800, lrc2_10_3 -> LRC2 1000;
// none for a name outside the published scheme (foo, lc301, LC1_x_1, LC1_8).
std::optional<InstanceClass> instance_class(std::string_view name);

// Where the literature's tables put an instance: by size, then class (LC1 100, LC2 100, ...,
// LRC2 1000), then by its number within the class compared as a number (lr201 ... lr211,
// LR2_2_1 ... LR2_2_10), a number that is not one last; names outside the scheme after all
// others. The key breaks every tie, so that no two keys rank alike.
struct InstanceRank {
  bool outside_scheme = true;
  std::uint32_t size = 0;
  std::string class_name;
  bool without_number = true;
  std::uint64_t number = 0;
  std::string key;

  auto operator<=>(const InstanceRank&) const = default;
};

InstanceRank instance_rank(std::string_view name);

// "LC1 100": how tables label a class and size.
std::string class_label(const InstanceClass& instance_class);

}  // namespace sorvik
