/*
 * Checks the path text helpers against tables of exact results, creating none of the files the
 * paths name. The name from file_name feeds name_stem, so a stem is compared just where a path has
 * a name. Joining and resolving are checked as much for what they leave alone as for what they
 * add.
 */
#include "platform/path.h"

#include <gtest/gtest.h>

namespace sorvik {
namespace {

TEST(Path, FileNameAndStem) {
  struct Case {
    const char* path;
    std::optional<std::string_view> name;
    std::string_view stem;  // of the name, when there is one
  };
  // The last dot splits a name unless it is the first character: "a.b.txt" gives "a.b" and "..txt"
  // gives ".", while ".txt" stays whole. A trailing slash or "/." is skipped, but a path ending in
  // ".." has no name.
  const Case cases[] = {
      {"/p/instances/lc101.txt", "lc101.txt", "lc101"},
      {"LC1_8_1.txt", "LC1_8_1.txt", "LC1_8_1"},
      {"a.b.txt", "a.b.txt", "a.b"},
      {"/x/.hidden", ".hidden", ".hidden"},
      {"README", "README", "README"},
      {"..txt", "..txt", "."},
      {".txt", ".txt", ".txt"},
      {"a.", "a.", "a"},
      {"dir/sub/", "sub", "sub"},
      {"dir/lc101.txt/.", "lc101.txt", "lc101"},
      {"dir//lc101.txt", "lc101.txt", "lc101"},
      {"", std::nullopt, ""},
      {"/", std::nullopt, ""},
      {"/x/..", std::nullopt, ""},
      {".", std::nullopt, ""},
      {"..", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::optional<std::string_view> name = file_name(c.path);
    EXPECT_EQ(name, c.name);
    if (name) {
      EXPECT_EQ(name_stem(*name), c.stem);
    }
  }
}

TEST(Path, ExtensionNeedsADotAfterTheFirstCharacter) {
  EXPECT_EQ(name_extension("lc101.txt"), "txt");
  EXPECT_EQ(name_extension("LC101.TXT"), "TXT");
  EXPECT_EQ(name_extension("a.b.txt"), "txt");
  EXPECT_EQ(name_extension("..txt"), "txt");
  // A dot with nothing after it is an empty extension, which is not the same as having none.
  EXPECT_EQ(name_extension("a."), "");
  EXPECT_EQ(name_extension(".txt"), std::nullopt);
  EXPECT_EQ(name_extension("README"), std::nullopt);
}

TEST(Path, JoinKeepsAnAbsoluteTail) {
  EXPECT_EQ(join_path("/p/instances", "sub/lc999.txt"), "/p/instances/sub/lc999.txt");
  EXPECT_EQ(join_path("/p/instances/", "x.txt"), "/p/instances/x.txt");
  EXPECT_EQ(join_path("/p/instances", "/abs/x.txt"), "/abs/x.txt");
  // An empty tail still brings the separator.
  EXPECT_EQ(join_path("/p/instances", ""), "/p/instances/");
}

TEST(ResolveProjectPath, AppendsRelativeTextUnchanged) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Nothing is normalised: "./x/../y" keeps its dots.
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
