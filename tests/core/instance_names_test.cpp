/*
 * Checks, by tables of inputs and expected results, how an instance's path is cut to a stem, how
 * the stem becomes a display name or a lower-case key, and how names are sorted into groups,
 * families, size classes and a rank. The path functions come first, since the later ones take a
 * name or a key and cut nothing off. Each loop sets a SCOPED_TRACE, so a failure names the row it
 * came from.
 */
#include "core/instance_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sorvik {
namespace {

// The key is the last path component without its final extension: a.b.txt gives a.b, a leading dot
// starts no extension, and a trailing slash is ignored. One byte that is not UTF-8 empties the
// whole key, it is not just dropped.
TEST(StemLower, LowersOnlyAsciiLettersOfTheStem) {
  struct Case {
    const char* path;
    const char* key;
  };
  const Case cases[] = {
      {"/p/instances/lc101.txt", "lc101"},
      {"/p/instances/LC1_8_1.txt", "lc1_8_1"},
      {"a.b.txt", "a.b"},
      {"/x/.hidden", ".hidden"},
      {"README", "readme"},
      {"..txt", "."},
      {"/x/\xc3\x84\x42.TXT", "\xc3\x84\x62"},  // ÄB.TXT: the Ä keeps its case
      {"dir/LC101.txt/", "lc101"},
      {"/x/\xff.txt", ""},
      {"/x/lc\xff", ""},
      {"", ""},
      {"/", ""},
      {"/x/..", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(stem_lower(c.path), c.key);
  }
}

// The same stem as above with its case kept; where stem_lower gives an empty string, this gives
// the marker <invalid>.
TEST(RunName, IsTheStemAsItIsOrInvalid) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"instances/LC1_8_1.txt", "LC1_8_1"},
      {"/abs/a.b.txt", "a.b"},
      {"lc101", "lc101"},
      {"dir/.hidden", ".hidden"},
      {"dir/x.txt/", "x"},
      {"/", "<invalid>"},
      {"dir/..", "<invalid>"},
      {"", "<invalid>"},
      {"d/\xFF.txt", "<invalid>"},
      {"d/\xC3\xA9t\xC3\xA9.txt", "\xC3\xA9t\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(run_name(c.path), c.name);
  }
}

TEST(InstanceKey, LowersOnlyAsciiLetters) {
  EXPECT_EQ(instance_key("LC1_8_1"), "lc1_8_1");
  // The literal is split because a hex escape takes in every hex digit that follows, and B is one.
  EXPECT_EQ(instance_key("\xC3\x84"
                         "B"),
            "\xC3\x84"
            "b");
}

// With an underscore the group is what stands before the first one, so _x gives an empty group.
// Without one it is the leading letters, lc101 giving LC; a name that starts with no letter is
// taken whole, 7lc giving 7LC.
TEST(GroupOf, DerivesTheGroupFromTheName) {
  struct Case {
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"LC1_8_1", "LC1"},
      {"lrc2_10_5", "LRC2"},
      {"lc101", "LC"},
      {"lrc205", "LRC"},
      {"abc", "ABC"},
      {"2024", "2024"},
      {"<invalid>", "<INVALID>"},
      {"_x", ""},
      {"", ""},
      {"a_", "A"},
      {"x1_y_z", "X1"},
      {"lc-7", "LC"},
      {"7lc", "7LC"},
      // Only A-Z count as letters, and only a-z are upper-cased.
      {"lc\xC3\xA9t\xC3\xA9", "LC"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9T\xC3\xA9"},
      {"\xC3\xA9_1", "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(group_of(c.name), c.expected);
  }
}

// Both checks mind the case: groups are upper case as group_of returns them, families lower case
// as in keys. So LC is neither.
TEST(GroupAndFamilyWords, AreTheSixGroupsAndThreeFamilies) {
  for (const char* word : {"LC1", "LC2", "LR1", "LR2", "LRC1", "LRC2"}) {
    EXPECT_TRUE(is_group_word(word)) << word;
  }
  for (const char* word : {"lc1", "LC", "LC3", "LRC", ""}) {
    EXPECT_FALSE(is_group_word(word)) << word;
  }
  for (const char* word : {"lc", "lr", "lrc"}) {
    EXPECT_TRUE(is_family_word(word)) << word;
  }
  for (const char* word : {"LC", "lc1", "l", ""}) {
    EXPECT_FALSE(is_family_word(word)) << word;
  }
}

// At least one digit must follow. For lrc101 the family lr leaves c101, which keeps the lrc
// instances out of lr.
TEST(FamilyMember, IsTheFamilyFollowedByDigitsOnly) {
  struct Case {
    const char* key;
    const char* family;
    bool member;
  };
  const Case cases[] = {
      {"lc101", "lc", true},    {"lrc205", "lrc", true}, {"lc", "lc", false},
      {"lc1_8_1", "lc", false}, {"lcx1", "lc", false},   {"lrc101", "lr", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(is_family_member(c.key, c.family), c.member);
  }
}

// Only the first two characters count, so lrc205 passes through its lr.
TEST(BksFamilyPrefix, IsLcOrLr) {
  for (const char* key : {"lc101", "lr1_2_1", "lrc205", "lc"}) {
    EXPECT_TRUE(has_bks_family_prefix(key)) << key;
  }
  for (const char* key : {"l", "LC101", "x101", ""}) {
    EXPECT_FALSE(has_bks_family_prefix(key)) << key;
  }
}

// Two shapes have a class. In lc101 the first digit is the series and the size is 100; in LC1_2_1
// the middle number times 100 is the size, 200. The series must be 1 or 2, and a sign or a zero
// size is refused.
TEST(InstanceClass, IsTheClassAndNominalSizeOfThePublishedScheme) {
  struct Case {
    const char* name;
    const char* label;  // empty: outside the scheme
  };
  const Case cases[] = {
      {"lc101", "LC1 100"},
      {"LC208", "LC2 100"},
      {"lr112", "LR1 100"},
      {"lrc201", "LRC2 100"},
      {"LC1_2_1", "LC1 200"},
      {"lc2_4_10", "LC2 400"},
      {"LR1_6_3", "LR1 600"},
      {"lrc2_10_5", "LRC2 1000"},
      {"LRC1_8_1", "LRC1 800"},
      {"lc301", ""},
      {"lc1", ""},
      {"lc", ""},
      {"lc10x", ""},
      {"x101", ""},
      {"LC3_2_1", ""},
      {"LC1_x_1", ""},
      {"LC1_2", ""},
      {"LC1_2_", ""},
      {"LC1_0_1", ""},
      {"LC1_+2_1", ""},
      {"foo", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<InstanceClass> found = instance_class(c.name);
    EXPECT_EQ(found ? class_label(*found) : "", c.label);
  }
}

TEST(InstanceRank, OrdersBySizeClassAndNumberAsTheLiteratureDoes) {
  // Byte order of the keys would put LR2_2_10 before LR2_2_2, and the 1000-task instances
  // before the 200-task ones.
  const std::vector<std::string> expected = {
      "lc101",    "lc109",     "lc201",    "lr201",   "lr202",   "lr210",   "lr211",
      "lrc201",   "LC1_2_1",   "LC1_2_10", "lc1_2_x", "LR2_2_1", "LR2_2_2", "LR2_2_10",
      "LC1_10_1", "lrc2_10_3", "bar",      "foo",     "lc301"};
  // std::sort promises no order among equals, so the expected list is the only outcome just
  // because these ranks all differ. Names outside the scheme end up last in byte order, and
  // lc1_2_x, with no number, follows the numbered ones of its class.
  std::vector<std::string> names = {"LR2_2_10", "foo",     "lr210",   "lc1_2_x", "LC1_10_1",
                                    "lr201",    "lc301",   "LR2_2_1", "lc109",   "lrc2_10_3",
                                    "LC1_2_10", "lrc201",  "bar",     "lr211",   "LR2_2_2",
                                    "lc201",    "LC1_2_1", "lr202",   "lc101"};
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return instance_rank(a) < instance_rank(b);
  });
  EXPECT_EQ(names, expected);
  // Case makes no difference, and a number with leading zeros is that number.
  EXPECT_EQ(instance_rank("LR2_2_1"), instance_rank("lr2_2_1"));
  EXPECT_LT(instance_rank("lr2_2_02"), instance_rank("lr2_2_10"));
  // As text 02 would come before 1, so this line shows that it counts as 2.
  EXPECT_GT(instance_rank("lr2_2_02"), instance_rank("lr2_2_1"));
}

}  // namespace
}  // namespace sorvik
