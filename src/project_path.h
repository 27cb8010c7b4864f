#pragma once

// Paths the user gives relative to the project root (--bin, --bks-file, SORVIK_JOURNAL).

#include <string>
#include <string_view>

namespace sorvik {

// A text beginning with "/" unchanged; anything else appended to the project root after one
// "/". Deliberately not normalised, and independent of the current directory.
std::string resolve_project_path(std::string_view project_root, std::string_view text);

}  // namespace sorvik
