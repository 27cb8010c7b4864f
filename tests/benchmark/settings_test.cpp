/*
 * Passes lists of NAME=value strings to read_environment_settings and checks either the parsed
 * settings or the exact error text. The first test fixes what counts as off, and the later ones
 * take labels, CPU lists and the remaining variables in turn. Nothing is set in the real
 * environment, so the tests don't disturb each other; only the CPU cases depend on the machine,
 * and they ask thread_cpus for what to expect.
 */
#include "benchmark/settings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/cpus.h"

namespace sorvik {
namespace {

// The second argument is the folder that a relative journal path is joined to: "runs/a.jsonl"
// becomes "/root/runs/a.jsonl", while an absolute path stays as it is.
Result<EnvironmentSettings> read(const std::vector<std::string>& environment) {
  return read_environment_settings(environment, "/root");
}

TEST(EnvironmentSettings, UnsetOrEmptyIsOff) {
  // Three ways of being off: absent, present but empty, and an explicit 0 for the switches.
  // SORVIK_RESUME=0 passes without a journal, because only the value 1 needs one.
  for (const std::vector<std::string>& environment :
       {std::vector<std::string>{},
        {"SORVIK_JOURNAL=", "SORVIK_RESUME=", "SORVIK_KILL_AFTER=", "SORVIK_LABEL=",
         "SORVIK_PIN_CPUS=", "SORVIK_VERIFY="},
        {"SORVIK_RESUME=0", "OTHER=1", "SORVIK_VERIFY=0"}}) {
    const Result<EnvironmentSettings> settings = read(environment);
    ASSERT_TRUE(settings.ok()) << settings.error();
    EXPECT_EQ(settings.value().journal_path, std::nullopt);
    EXPECT_FALSE(settings.value().resume);
    EXPECT_EQ(settings.value().kill_after_s, std::nullopt);
    EXPECT_EQ(settings.value().label, std::nullopt);
    EXPECT_FALSE(settings.value().pin_cpus.has_value());
    EXPECT_FALSE(settings.value().verify);
  }
}

TEST(EnvironmentSettings, ALabelIsAnyUtf8TextWithoutControlCharacters) {
  // Spaces, punctuation and letters beyond ASCII are text; U+00A0 is the first past C1.
  for (const std::string label :
       {"baseline", " two  words ", "ñ=3, α/β %_&$", "no\u00a0break", "-"}) {
    SCOPED_TRACE(label);
    const Result<EnvironmentSettings> settings = read({"SORVIK_LABEL=" + label});
    ASSERT_TRUE(settings.ok()) << settings.error();
    // The label comes back unchanged, so the outer and doubled spaces of " two  words " must
    // survive.
    EXPECT_EQ(settings.value().label, label);
  }
  // Starts with the quote that closes the refused value, which is put in front of it below.
  const std::string expected = "': expected UTF-8 text without control characters";
  const std::pair<std::string, std::string> refused[] = {
      {"a\nb", "a\\u000Ab"},
      {"tab\there", "tab\\u0009here"},
      {std::string("nul\0", 4), "nul\\u0000"},
      {"del\x7f", "del\\u007F"},
      {"c1 \u0085 next line", "c1 \\u0085 next line"},
      {"c1 \u009f", "c1 \\u009F"},
      {"bad \xff\xfe byte", "bad \\xFF\\xFE byte"},
  };
  for (const auto& [label, shown] : refused) {
    SCOPED_TRACE(shown);
    const Result<EnvironmentSettings> settings = read({"SORVIK_LABEL=" + label});
    ASSERT_FALSE(settings.ok());
    EXPECT_EQ(settings.error(), "invalid SORVIK_LABEL value '" + shown + expected);
  }
}

// The CPUs depend on the machine; the topology's part is tested on a fixture in pinning_test.
TEST(EnvironmentSettings, PinnedCpusAreAmongThoseThisProcessMayUse) {
  const std::vector<unsigned> allowed = thread_cpus().value();
  const Result<EnvironmentSettings> automatic = read({"SORVIK_PIN_CPUS=auto"});
  ASSERT_TRUE(automatic.ok()) << automatic.error();
  ASSERT_TRUE(automatic.value().pin_cpus.has_value());
  EXPECT_EQ(automatic.value().pin_cpus->text, "auto");
  // The order that auto picks is not fixed here, so a sorted copy is compared: the same CPUs, each
  // once.
  std::vector<unsigned> every = automatic.value().pin_cpus->cpus;
  std::sort(every.begin(), every.end());
  EXPECT_EQ(every, allowed);
  const std::string last_first =
      std::to_string(allowed.back()) + "," + std::to_string(allowed.front());
  const Result<EnvironmentSettings> listed = read({"SORVIK_PIN_CPUS=" + last_first});
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(listed.value().pin_cpus->text, last_first);
  EXPECT_EQ(listed.value().pin_cpus->cpus,
            (std::vector<unsigned>{allowed.back(), allowed.front()}));
}

TEST(EnvironmentSettings, UsableValues) {
  // "+0600" shows that a plus sign and leading zeros are accepted and that the number is read as
  // decimal, giving 600.
  const Result<EnvironmentSettings> relative =
      read({"SORVIK_JOURNAL=runs/a.jsonl", "SORVIK_RESUME=1", "SORVIK_KILL_AFTER=+0600",
            "SORVIK_VERIFY=1"});
  ASSERT_TRUE(relative.ok()) << relative.error();
  EXPECT_TRUE(relative.value().verify);
  EXPECT_EQ(relative.value().journal_path, "/root/runs/a.jsonl");
  EXPECT_TRUE(relative.value().resume);
  EXPECT_EQ(relative.value().kill_after_s, 600u);
  const Result<EnvironmentSettings> absolute = read({"SORVIK_JOURNAL=/tmp/j.jsonl"});
  ASSERT_TRUE(absolute.ok()) << absolute.error();
  EXPECT_EQ(absolute.value().journal_path, "/tmp/j.jsonl");
}

TEST(EnvironmentSettings, AnUnusableValueNamesTheVariable) {
  const std::string kill_after = "': expected a whole number of seconds greater than 0";
  const std::string pin_list = ": expected auto or a list of CPUs such as 0-7,16,18";
  // Numbers are taken whole or refused: no fraction, no leading space, and 18446744073709551616 is
  // one more than 64 bits can hold. A byte that is not UTF-8 appears here as U+FFFD, unlike in
  // label errors, which escape it. The last message lists the CPUs of the machine at hand, so it
  // is put together at run time.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"SORVIK_KILL_AFTER=0"}, "invalid SORVIK_KILL_AFTER value '0" + kill_after},
      {{"SORVIK_KILL_AFTER=1.5"}, "invalid SORVIK_KILL_AFTER value '1.5" + kill_after},
      {{"SORVIK_KILL_AFTER= 5"}, "invalid SORVIK_KILL_AFTER value ' 5" + kill_after},
      {{"SORVIK_KILL_AFTER=18446744073709551616"},
       "invalid SORVIK_KILL_AFTER value '18446744073709551616" + kill_after},
      {{"SORVIK_RESUME=yes", "SORVIK_JOURNAL=j"},
       "invalid SORVIK_RESUME value 'yes': expected 1 or 0"},
      {{"SORVIK_VERIFY=yes"}, "invalid SORVIK_VERIFY value 'yes': expected 1 or 0"},
      {{"SORVIK_VERIFY= 1"}, "invalid SORVIK_VERIFY value ' 1': expected 1 or 0"},
      {{"SORVIK_VERIFY=\xff"}, "invalid SORVIK_VERIFY value '\xef\xbf\xbd': expected 1 or 0"},
      {{"SORVIK_RESUME=1"},
       "SORVIK_RESUME=1 needs SORVIK_JOURNAL: there is no journal to resume from"},
      {{"SORVIK_PIN_CPUS=Auto"}, "invalid SORVIK_PIN_CPUS value 'Auto'" + pin_list},
      {{"SORVIK_PIN_CPUS=0-"}, "invalid SORVIK_PIN_CPUS value '0-'" + pin_list},
      {{"SORVIK_PIN_CPUS=0,0"}, "invalid SORVIK_PIN_CPUS value '0,0': CPU 0 is listed twice"},
      {{"SORVIK_PIN_CPUS=65535"},
       "invalid SORVIK_PIN_CPUS value '65535': CPU 65535 is not among "
       "the CPUs this process may use (" +
           cpu_list_text(thread_cpus().value()) + ")"},
  };
  for (const auto& [environment, message] : cases) {
    SCOPED_TRACE(message);
    const Result<EnvironmentSettings> settings = read(environment);
    ASSERT_FALSE(settings.ok());
    EXPECT_EQ(settings.error(), message);
  }
}

}  // namespace
}  // namespace sorvik
