/*
 * Pins down how a list of "NAME=value" strings is edited and searched, and how the two lookups
 * differ over an empty value.
 */
#include "platform/environment.h"

#include <gtest/gtest.h>

namespace sorvik {
namespace {

TEST(EnvironmentWith, ReplacesOrAddsOneSetting) {
  const std::vector<std::string> given = {"A=1", "GES_THREADS=7", "GES_THREADS_MAX=9", "B="};
  // The old GES_THREADS entry goes and the new one lands last, while GES_THREADS_MAX stays, so a
  // shared prefix is no match.
  EXPECT_EQ(environment_with(given, "GES_THREADS", "1"),
            (std::vector<std::string>{"A=1", "GES_THREADS_MAX=9", "B=", "GES_THREADS=1"}));
  EXPECT_EQ(environment_with({}, "X", ""), std::vector<std::string>{"X="});
}

TEST(EnvironmentValue, IsTheFirstSettingOfTheName) {
  const std::vector<std::string> given = {"PATHS=x", "PATH=/a", "PATH=/b", "EMPTY="};
  EXPECT_EQ(environment_value(given, "PATH"), "/a");
  EXPECT_EQ(environment_value(given, "EMPTY"), "");
  EXPECT_EQ(environment_value(given, "PAT"), std::nullopt);
}

TEST(EnvironmentSetting, AnEmptyValueIsNoSetting) {
  const std::vector<std::string> environment = {"NO_COLOR=", "A=1", "B==", "NO_COLOR=1"};
  // The first NO_COLOR entry settles the answer even though it is empty; the later "NO_COLOR=1" is
  // not used.
  EXPECT_EQ(environment_setting(environment, "NO_COLOR"), std::nullopt);
  EXPECT_EQ(environment_setting(environment, "A"), "1");
  EXPECT_EQ(environment_setting(environment, "B"), "=");
  EXPECT_EQ(environment_setting(environment, "C"), std::nullopt);
}

}  // namespace
}  // namespace sorvik
