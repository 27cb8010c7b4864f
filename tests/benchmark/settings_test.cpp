#include "benchmark/settings.h"

#include <gtest/gtest.h>

namespace sorvik {
namespace {

Result<EnvironmentSettings> read(const std::vector<std::string>& environment) {
  return read_environment_settings(environment, "/root");
}

TEST(EnvironmentSettings, UnsetOrEmptyIsOff) {
  for (const std::vector<std::string>& environment :
       {std::vector<std::string>{},
        {"SORVIK_JOURNAL=", "SORVIK_RESUME=", "SORVIK_KILL_AFTER=", "SORVIK_VERIFY="},
        {"SORVIK_RESUME=0", "OTHER=1", "SORVIK_VERIFY=0"}}) {
    const Result<EnvironmentSettings> settings = read(environment);
    ASSERT_TRUE(settings.ok()) << settings.error();
    EXPECT_EQ(settings.value().journal_path, std::nullopt);
    EXPECT_FALSE(settings.value().resume);
    EXPECT_EQ(settings.value().kill_after_s, std::nullopt);
    EXPECT_FALSE(settings.value().verify);
  }
}

TEST(EnvironmentSettings, UsableValues) {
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
