#pragma once

// Lexical path pieces. Paths are byte strings; nothing here touches the file system.

#include <optional>
#include <string>
#include <string_view>

namespace sorvik {

// The last component, ignoring trailing separators and "." components. None when the path is
// empty, is the root, is only "." components, or ends in "..".
std::optional<std::string_view> file_name(std::string_view path);

// The part of a file name before its last "."; the whole name when it has no "." or its only
// "." is the first character (".hidden" is its own stem).
std::string_view name_stem(std::string_view name);

// The part of a file name after its last ".", unless that "." is the first character.
std::optional<std::string_view> name_extension(std::string_view name);

// What tells two spellings of one path apart from two paths: repeated separators and "."
// components are dropped; ".." is kept, since behind a symbolic link dropping it lexically could
// name another file.
std::string path_identity(std::string_view path);

// `base` "/" `tail`; an absolute `tail` replaces `base`, as a join of paths does. The one rule
// by which the program puts paths together.
std::string join_path(std::string_view base, std::string_view tail);

// A path the user gives relative to the project root (--bin, --bks-file, SORVIK_JOURNAL): a
// text beginning with "/" unchanged, anything else joined to the root. Deliberately not
// normalised, and independent of the current directory. The build strips a trailing "/" from
// the root, so this is the root, one "/", then the text.
inline std::string resolve_project_path(std::string_view project_root, std::string_view text) {
  return join_path(project_root, text);
}

}  // namespace sorvik
