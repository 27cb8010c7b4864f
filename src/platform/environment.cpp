/*
 * Copies the process's variables into a list, then looks up and replaces settings in such lists
 * alone, with one matching rule for both.
 */
#include "platform/environment.h"

extern char** environ;

namespace sorvik {

namespace {

// The size test keeps the index in range, and the '=' test refuses longer names: for PATH,
// "PATHS=x" has 'S' at index 4.
bool names_variable(std::string_view entry, std::string_view name) {
  return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
}

}  // namespace

std::vector<std::string> process_environment() {
  std::vector<std::string> environment;
  // environ itself can be null, as after clearenv; the list is then empty.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    environment.emplace_back(*entry);
  }
  return environment;
}

std::optional<std::string_view> environment_value(const std::vector<std::string>& environment,
                                                  std::string_view name) {
  // The first setting wins, as getenv has it.
  for (const std::string& entry : environment) {
    if (names_variable(entry, name)) {
      // The view points into the caller's entry, so it holds only while that vector lives
      // unchanged.
      return std::string_view(entry).substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

std::vector<std::string> environment_with(const std::vector<std::string>& environment,
                                          std::string_view name, std::string_view value) {
  std::vector<std::string> result;
  result.reserve(environment.size() + 1);
  for (const std::string& entry : environment) {
    // Drops duplicates too, or a first-match lookup would find an old value before the one
    // appended.
    if (!names_variable(entry, name)) {
      result.push_back(entry);
    }
  }
  result.push_back(std::string(name) + "=" + std::string(value));
  return result;
}

std::optional<std::string_view> environment_setting(const std::vector<std::string>& environment,
                                                    std::string_view name) {
  const std::optional<std::string_view> value = environment_value(environment, name);
  if (!value || value->empty()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace sorvik
