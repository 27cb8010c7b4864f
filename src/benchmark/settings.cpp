#include "benchmark/settings.h"

#include <string_view>

#include "platform/environment.h"
#include "platform/path.h"
#include "platform/text.h"

namespace sorvik {

namespace {

// Same grammar as --time-limit, and zero would stop every solver at once.
Result<std::optional<std::uint64_t>> read_kill_after(const std::vector<std::string>& environment) {
  const std::optional<std::string_view> text =
      environment_setting(environment, "SORVIK_KILL_AFTER");
  if (!text) {
    return std::optional<std::uint64_t>{};
  }
  const std::optional<std::uint64_t> seconds = parse_u64(*text);
  if (!seconds || *seconds == 0) {
    return Error{"invalid SORVIK_KILL_AFTER value '" + utf8_lossy(*text) +
                 "': expected a whole number of seconds greater than 0"};
  }
  return std::optional<std::uint64_t>{seconds};
}

// An on/off setting: "1" or "0"; unset or empty is off.
Result<bool> read_switch(const std::vector<std::string>& environment, std::string_view name) {
  const std::optional<std::string_view> text = environment_setting(environment, name);
  if (!text) {
    return false;
  }
  if (*text != "0" && *text != "1") {
    return Error{"invalid " + std::string(name) + " value '" + utf8_lossy(*text) +
                 "': expected 1 or 0"};
  }
  return *text == "1";
}

}  // namespace

Result<EnvironmentSettings> read_environment_settings(const std::vector<std::string>& environment,
                                                      const std::string& project_root) {
  EnvironmentSettings settings;
  if (const std::optional<std::string_view> journal =
          environment_setting(environment, "SORVIK_JOURNAL")) {
    settings.journal_path = resolve_project_path(project_root, *journal);
  }
  const Result<bool> resume = read_switch(environment, "SORVIK_RESUME");
  if (!resume.ok()) {
    return Error{resume.error()};
  }
  settings.resume = resume.value();
  if (settings.resume && !settings.journal_path) {
    return Error{"SORVIK_RESUME=1 needs SORVIK_JOURNAL: there is no journal to resume from"};
  }
  Result<std::optional<std::uint64_t>> kill_after = read_kill_after(environment);
  if (!kill_after.ok()) {
    return Error{kill_after.error()};
  }
  settings.kill_after_s = kill_after.value();
  const Result<bool> verify = read_switch(environment, "SORVIK_VERIFY");
  if (!verify.ok()) {
    return Error{verify.error()};
  }
  settings.verify = verify.value();
  if (const std::optional<std::string_view> solver =
          environment_setting(environment, "SORVIK_SOLVER")) {
    settings.wrapped_solver = resolve_project_path(project_root, *solver);
  }
  return settings;
}

}  // namespace sorvik
