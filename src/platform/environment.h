#pragma once

// Environments as data: "NAME=value" entries, read from the process once and handed down, so
// that nothing below the program's entry point calls getenv.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvik {

// This process's environment as "NAME=value" entries. Read once, at start, by the program;
// everything below it takes the environment as data.
std::vector<std::string> process_environment();

// The value of `name` in `environment`, none when it is not set.
std::optional<std::string_view> environment_value(const std::vector<std::string>& environment,
                                                  std::string_view name);

// The value of `name` when it is set to something: the settings of this program and the
// conventions it follows (NO_COLOR) treat an empty value as unset.
std::optional<std::string_view> environment_setting(const std::vector<std::string>& environment,
                                                    std::string_view name);

// `environment` with `name` set to `value`, replacing any earlier setting.
std::vector<std::string> environment_with(const std::vector<std::string>& environment,
                                          std::string_view name, std::string_view value);

}  // namespace sorvik
