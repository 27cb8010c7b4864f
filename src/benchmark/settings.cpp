/*
 * Turns the SORVIK_* variables into one settings struct, or into the error of the first value that
 * cannot be used. The readers of optional values answer in three ways: an error, an empty optional
 * for a setting that is off, or the checked value. read_environment_settings calls them one after
 * another and returns at the first error, so a caller never sees a half-filled struct. The journal
 * path has to be read before the resume switch, whose check depends on it.
 */
#include "benchmark/settings.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/cpus.h"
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
    // Off is a success holding an empty optional, which keeps it apart from a value that was given
    // but is unusable.
    return std::optional<std::uint64_t>{};
  }
  const std::optional<std::uint64_t> seconds = parse_u64(*text);
  if (!seconds || *seconds == 0) {
    return Error{"invalid SORVIK_KILL_AFTER value '" + utf8_lossy(*text) +
                 "': expected a whole number of seconds greater than 0"};
  }
  return std::optional<std::uint64_t>{seconds};
}

// The label as a message may quote it on one line: each control character and each byte that
// is not UTF-8 spelled as an escape.
std::string escaped_label(std::string_view text) {
  std::string escaped;
  // Each pass consumes one decoding step, valid or not, so `pos` stays on a step boundary.
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Step step = decode_utf8_at(text, pos);
    char spelled[8];
    if (!step.valid) {
      for (std::size_t i = 0; i < step.length; ++i) {
        // The cast keeps a byte above 7F from being sign-extended: FF is spelled \xFF, not as the
        // first digits of FFFFFFFF. The escape takes four characters and its terminator, well
        // within the buffer.
        std::snprintf(spelled, sizeof spelled, "\\x%02X",
                      static_cast<unsigned char>(text[pos + i]));
        escaped += spelled;
      }
    } else if (is_control_character(step.code_point)) {
      std::snprintf(spelled, sizeof spelled, "\\u%04X", static_cast<unsigned>(step.code_point));
      escaped += spelled;
    } else {
      escaped += text.substr(pos, step.length);
    }
    pos += step.length;
  }
  return escaped;
}

// Free text, but text: a label is shown in one-line messages and table cells and must match
// byte for byte when resuming, so control characters and bytes that are not UTF-8 are refused.
Result<std::optional<std::string>> read_label(const std::vector<std::string>& environment) {
  const std::optional<std::string_view> text = environment_setting(environment, "SORVIK_LABEL");
  if (!text) {
    return std::optional<std::string>{};
  }
  const std::u32string code_points = utf8_code_points(*text);
  const bool has_control = std::any_of(code_points.begin(), code_points.end(),
                                       [](char32_t cp) { return is_control_character(cp); });
  // Validity is asked of the raw bytes, because the decoded code points alone need not show that a
  // byte was malformed.
  if (!is_valid_utf8(*text) || has_control) {
    return Error{"invalid SORVIK_LABEL value '" + escaped_label(*text) +
                 "': expected UTF-8 text without control characters"};
  }
  return std::optional<std::string>{std::string(*text)};
}

// Against the CPUs this thread, the main one, may use: the set the process was started with.
Result<std::optional<PinSetting>> read_pin_cpus(const std::vector<std::string>& environment) {
  const std::optional<std::string_view> text = environment_setting(environment, "SORVIK_PIN_CPUS");
  if (!text) {
    return std::optional<PinSetting>{};
  }
  // Asked only once the setting is known to be present, so a failure to read the CPU set cannot
  // stop a benchmark that pins nothing.
  const Result<std::vector<unsigned>> allowed = thread_cpus();
  if (!allowed.ok()) {
    return Error{"SORVIK_PIN_CPUS: failed to read the CPUs this process may use: " +
                 allowed.error()};
  }
  Result<PinSetting> setting = read_pin_setting(*text, allowed.value(), std::string(kSysCpuDir));
  if (!setting.ok()) {
    return Error{setting.error()};
  }
  return std::optional<PinSetting>{std::move(setting.value())};
}

// An on/off setting: "1" or "0"; unset or empty is off.
Result<bool> read_switch(const std::vector<std::string>& environment, std::string_view name) {
  const std::optional<std::string_view> text = environment_setting(environment, name);
  if (!text) {
    return false;
  }
  // Only the exact one-character values count; "true" or "01" is an error rather than silently on
  // or off.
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
    // The path is only resolved here; this function does not open the file or test that it exists.
    settings.journal_path = resolve_project_path(project_root, *journal);
  }
  const Result<bool> resume = read_switch(environment, "SORVIK_RESUME");
  if (!resume.ok()) {
    return Error{resume.error()};
  }
  settings.resume = resume.value();
  // SORVIK_RESUME=0 without a journal passes, since only a switch that is on needs one.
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
    // Resolved against the same root as the journal path, and likewise without an error of its own
    // here.
    settings.wrapped_solver = resolve_project_path(project_root, *solver);
  }
  Result<std::optional<std::string>> label = read_label(environment);
  if (!label.ok()) {
    return Error{label.error()};
  }
  settings.label = std::move(label.value());
  Result<std::optional<PinSetting>> pin_cpus = read_pin_cpus(environment);
  if (!pin_cpus.ok()) {
    return Error{pin_cpus.error()};
  }
  settings.pin_cpus = std::move(pin_cpus.value());
  return settings;
}

}  // namespace sorvik
