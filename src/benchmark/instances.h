#pragma once

// Finding the instance files below the project root and turning --instances / --groups values
// into the ordered run list.

#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace sorvik {

// The instance directory: the project root joined with "instances".
std::string instance_directory(const std::string& project_root);

// The instance files of the instance directory in key order (stable: equal keys keep the
// listing order), or the message of the first failure. Only names are looked at: files named
// *.txt minus the excluded names, whatever their type; subdirectories are not entered.
Result<std::vector<std::string>> discover_instance_files(const std::string& project_root);

// The run list selected by the option values, each file once, sorted by key (equal keys in the
// order first added); the discovered list when both lists are empty. Relative instance values
// are first tried against the current directory.
Result<std::vector<std::string>> resolve_instances(const std::string& project_root,
                                                   const std::vector<std::string>& instance_values,
                                                   const std::vector<std::string>& group_values);

// Whole-text match of a key against a pattern with "*" and "?"; the pattern's A-Z are lowered.
bool wildcard_match(std::string_view pattern, std::string_view text);

}  // namespace sorvik
