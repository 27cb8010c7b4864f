/*
 * Checks that resolve_project_path joins relative text to the base with a slash and returns text
 * that starts with a slash as it is.
 */
#include "project_path.h"

#include <gtest/gtest.h>

namespace sorvik {
namespace {

TEST(ResolveProjectPath, AppendsRelativeTextUnchanged) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Dot segments stay unresolved, and empty text gives the base plus the slash.
  const Case cases[] = {
      {"instances/bks_all.txt", "/p/instances/bks_all.txt"},
      {"data/bks.txt", "/p/data/bks.txt"},
      {"/tmp/b.txt", "/tmp/b.txt"},
      {"", "/p/"},
      {"./x/../y", "/p/./x/../y"},
      {"//net/x", "//net/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(resolve_project_path("/p", c.text), c.expected);
  }
}

}  // namespace
}  // namespace sorvik
