#include "benchmark/instances.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scratch.h"

namespace sorvik {
namespace {

namespace fs = std::filesystem;

// A scratch project root, removed with everything below it when the test ends. The root is
// canonical so that paths resolved through realpath can be compared with it.
struct ScratchRoot {
  test_support::ScratchDir scratch;
  const std::string root = scratch.path();

  std::string path(const std::string& relative) const { return root + "/" + relative; }

  // Names are bytes: std::filesystem passes them through unchanged on POSIX.
  void file(const std::string& relative) const {
    test_support::write_file(path(relative), "instance\n");
  }
  void dir(const std::string& relative) const { fs::create_directories(path(relative)); }
  void files(const std::vector<std::string>& relatives) const {
    for (const std::string& relative : relatives) {
      file(relative);
    }
  }
};

// Changes the working directory for one test and puts the old one back.
struct WorkingDirectory {
  fs::path previous = fs::current_path();
  explicit WorkingDirectory(const std::string& path) { fs::current_path(path); }
  ~WorkingDirectory() { fs::current_path(previous); }
};

std::vector<std::string> under(const ScratchRoot& tree, const std::vector<std::string>& relatives) {
  std::vector<std::string> paths;
  for (const std::string& relative : relatives) {
    paths.push_back(tree.path(relative));
  }
  return paths;
}

// The names of the instance directory in the order the system lists them.
std::vector<std::string> listing_order(const ScratchRoot& tree) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(tree.path("instances"))) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

std::string outcome(const Result<std::vector<std::string>>& result) {
  if (!result.ok()) {
    return "error: " + result.error();
  }
  std::string joined;
  for (const std::string& path : result.value()) {
    joined += path + "\n";
  }
  return joined;
}

std::string expected_paths(const ScratchRoot& tree, const std::vector<std::string>& relatives) {
  return outcome(under(tree, relatives));
}

TEST(WildcardMatch, MatchesTheWholeTextByCharacter) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  const Case cases[] = {
      {"*", "lc101", true},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"lc1", "lc101", false},
      {"101", "lc101", false},
      {"lc10?", "lc101", true},
      {"lc10?", "lc1010", false},
      {"lc10?", "lc10", false},
      {"*_8_*", "lc1_8_1", true},
      {"*_8_*", "lc1_80_1", false},
      {"a*b", "axbyb", true},  // the star has to give back what it first took
      {"a*b", "axbyc", false},
      {"a*b*c", "abbbc", true},
      {"**", "", true},
      {"a**", "a", true},
      {"LC1_*", "lc1_8_1", true},   // the pattern's A-Z are lowered
      {"lc1_*", "LC1_8_1", false},  // the text is a key, already lowered; it is not folded
      {"?", "\xc3\x84", true},      // one character, two bytes
      {"??", "\xc3\x84", false},
      {"\xc3\x84*", "\xc3\xa4x", false},  // no case folding outside ASCII
      // A star in the key meets a star in the pattern as an ordinary character first, and
      // then no star is remembered to back up to: "*" does not match "*a", "lc*" not "lc*1".
      {"*", "*", true},
      {"*", "*a", false},
      {"*a", "*a", true},
      {"*", "a*", true},
      {"lc*", "lc*1", false},
      {"lc*?", "lc*1", true},
      {"?*", "*", true},
      {"a*", "*a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
    EXPECT_EQ(wildcard_match(c.pattern, c.text), c.match);
  }
}

TEST(Discovery, ListsTxtNamesMinusTheExcludedOnes) {
  ScratchRoot tree;
  for (const char* name : {"lc101.txt",   "LC1_8_1.txt",    "bks_all.txt",    "notes.md",
                           "TEST.TXT",    "bks.txt",        "bks.txt.txt",    "mybks_1.txt",
                           "BKS_all.txt", "test_small.txt", "Test_small.txt", "result_1.txt",
                           "results.txt", ".txt",           "..txt",          "a.b.txt",
                           "README",      "lc102.txt.bak",  "lc103.Txt",      "lc104.txt ",
                           "x."}) {
    tree.file(std::string("instances/") + name);
  }
  EXPECT_EQ(outcome(discover_instance_files(tree.root)),
            expected_paths(tree, {"instances/..txt", "instances/a.b.txt", "instances/bks.txt.txt",
                                  "instances/BKS_all.txt", "instances/lc101.txt",
                                  "instances/LC1_8_1.txt", "instances/mybks_1.txt",
                                  "instances/results.txt", "instances/Test_small.txt"}));
}

TEST(Discovery, SortsByKeyBytesWithAPrefixFirst) {
  ScratchRoot tree;
  // Created out of order, so that neither creation nor listing order can pass for key order.
  for (const char* name : {"zz.txt", "lrc101.txt", "\xc3\x84\x62.txt", "lr1_8_1.txt", "lr101.txt",
                           "lc201.txt", "LC10.txt", "lc1_8_1.txt", "lc101.txt", "lc.txt"}) {
    tree.file(std::string("instances/") + name);
  }
  // Digits before "_" before lower case; a byte above 0x7F after every ASCII one.
  EXPECT_EQ(
      outcome(discover_instance_files(tree.root)),
      expected_paths(tree, {"instances/lc.txt", "instances/LC10.txt", "instances/lc101.txt",
                            "instances/lc1_8_1.txt", "instances/lc201.txt", "instances/lr101.txt",
                            "instances/lr1_8_1.txt", "instances/lrc101.txt", "instances/zz.txt",
                            "instances/\xc3\x84\x62.txt"}));
}

TEST(Discovery, CaseOnlyDuplicatesKeepTheListingOrder) {
  ScratchRoot tree;
  // All 32 spellings of one key: enough equal keys that an unstable sort shows.
  const std::string word = "lcabc";
  for (unsigned mask = 0; mask < 32; ++mask) {
    std::string name = word;
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (mask & (1u << i)) {
        name[i] = static_cast<char>(name[i] - 'a' + 'A');
      }
    }
    tree.file("instances/" + name + ".txt");
  }
  tree.files({"instances/lcab.txt", "instances/lcabd.txt"});
  std::vector<std::string> expected = {"instances/lcab.txt"};
  for (const std::string& name : listing_order(tree)) {
    if (name != "lcab.txt" && name != "lcabd.txt") {
      expected.push_back("instances/" + name);
    }
  }
  expected.push_back("instances/lcabd.txt");
  EXPECT_EQ(outcome(discover_instance_files(tree.root)), expected_paths(tree, expected));
}

TEST(Discovery, LooksAtNamesOnlyAndNeverDescends) {
  ScratchRoot tree;
  tree.files({"instances/sub/lc999.txt", "instances/x.txt/lc998.txt"});
  fs::create_symlink(tree.path("nowhere"), tree.path("instances/dangling.txt"));
  EXPECT_EQ(outcome(discover_instance_files(tree.root)),
            expected_paths(tree, {"instances/dangling.txt", "instances/x.txt"}));
}

TEST(Discovery, NamesAreBytes) {
  struct Case {
    const char* label;
    std::vector<std::string> names;
    std::string expected;  // listed names, or "error: " and the message below the root
  };
  const Case cases[] = {
      {"invalid name with the extension",
       {"\xff.txt", "lc101.txt"},
       "error: invalid UTF-8 file name: {root}/instances/\xef\xbf\xbd.txt"},
      {"invalid excluded name",
       {"bks_\xff.txt"},
       "error: invalid UTF-8 file name: {root}/instances/bks_\xef\xbf\xbd.txt"},
      {"invalid name without the extension",
       {"lc\xff.dat", "\xff", "a.\xfftxt", "lc101.txt"},
       "lc101.txt\n"},
      {"valid non-ASCII name", {"caf\xc3\xa9.txt"}, "caf\xc3\xa9.txt\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchRoot tree;
    tree.dir("instances");
    std::string expected;
    for (const std::string& name : c.names) {
      tree.file("instances/" + name);
    }
    if (c.expected.starts_with("error: ")) {
      expected = c.expected;
      expected.replace(expected.find("{root}"), 6, tree.root);
    } else {
      expected = tree.path("instances/" + c.expected);
    }
    EXPECT_EQ(outcome(discover_instance_files(tree.root)), expected);
  }
}

TEST(Discovery, UnreadableDirectoryNamesThePathAndTheSystemError) {
  ScratchRoot tree;
  EXPECT_EQ(
      outcome(discover_instance_files(tree.root)),
      "error: failed to read " + tree.root + "/instances: No such file or directory (os error 2)");
  // The same message comes out of selection unchanged.
  EXPECT_EQ(
      outcome(resolve_instances(tree.root, {"lc101"}, {})),
      "error: failed to read " + tree.root + "/instances: No such file or directory (os error 2)");
  EXPECT_EQ(outcome(discover_instance_files(tree.root + "/\xff")),
            "error: failed to read " + tree.root +
                "/\xef\xbf\xbd/instances: No such file or directory (os error 2)");
  tree.file("instances");
  EXPECT_EQ(outcome(discover_instance_files(tree.root)),
            "error: failed to read " + tree.root + "/instances: Not a directory (os error 20)");
}

TEST(Discovery, EmptyDirectoryIsAnEmptyList) {
  ScratchRoot tree;
  tree.dir("instances");
  tree.file("lc101.txt");  // beside the instance directory, not in it
  const Result<std::vector<std::string>> discovered = discover_instance_files(tree.root);
  ASSERT_TRUE(discovered.ok()) << discovered.error();
  EXPECT_TRUE(discovered.value().empty());
}

// The tree most selection cases run against. Keys in order: lc, lc101, lc1010, lc102,
// lc1_80_1, lc1_8_1, lc1_8_2, lr101, lr1_8_1, lrc101, lrc1_8_1.
void make_selection_tree(const ScratchRoot& tree) {
  tree.files({"instances/lc101.txt", "instances/lc102.txt", "instances/lc1010.txt",
              "instances/lc1_8_1.txt", "instances/LC1_8_2.txt", "instances/lc1_80_1.txt",
              "instances/lc.txt", "instances/lr101.txt", "instances/lr1_8_1.txt",
              "instances/lrc101.txt", "instances/lrc1_8_1.txt", "instances/bks_all.txt",
              "instances/.txt", "instances/notes.md", "instances/sub/lc999.txt", "outside/data.csv",
              "outside/lc101.txt"});
  fs::create_symlink(tree.path("outside/data.csv"), tree.path("outside/link.csv"));
}

const std::vector<std::string> kAllSelectionTree = {
    "instances/lc.txt",      "instances/lc101.txt",    "instances/lc1010.txt",
    "instances/lc102.txt",   "instances/lc1_80_1.txt", "instances/lc1_8_1.txt",
    "instances/LC1_8_2.txt", "instances/lr101.txt",    "instances/lr1_8_1.txt",
    "instances/lrc101.txt",  "instances/lrc1_8_1.txt"};

const std::string kExamples =
    "Examples available: lc, lc101, lc1010, lc102, lc1_80_1, lc1_8_1, lc1_8_2, lr101, lr1_8_1, "
    "lrc101";

TEST(Selection, ValuesGiveTheRunListOrTheFirstError) {
  struct Case {
    std::vector<std::string> instances;  // "@/" stands for the root and a slash
    std::vector<std::string> groups;
    std::vector<std::string> expected;  // below the root, in run order
    std::string error;                  // when not empty, expected instead of a list
  };
  const Case cases[] = {
      // Groups: the group word and "_" begin the stem, in any case.
      {{},
       {"LC1"},
       {"instances/lc1_80_1.txt", "instances/lc1_8_1.txt", "instances/LC1_8_2.txt"},
       ""},
      {{},
       {"lc1"},
       {"instances/lc1_80_1.txt", "instances/lc1_8_1.txt", "instances/LC1_8_2.txt"},
       ""},
      {{}, {"LR1"}, {"instances/lr1_8_1.txt"}, ""},
      {{}, {"Lrc1"}, {"instances/lrc1_8_1.txt"}, ""},
      {{}, {"LC2"}, {}, "Group/pattern 'LC2' matched 0 instances. " + kExamples},
      // Families: the word, then digits only, at least one.
      {{}, {"LC"}, {"instances/lc101.txt", "instances/lc1010.txt", "instances/lc102.txt"}, ""},
      {{}, {"lr"}, {"instances/lr101.txt"}, ""},
      {{}, {"LRC"}, {"instances/lrc101.txt"}, ""},
      {{}, {"ALL_BKS"}, {"instances/lc101.txt", "instances/lr101.txt", "instances/lrc101.txt"}, ""},
      {{}, {"all_Bks"}, {"instances/lc101.txt", "instances/lr101.txt", "instances/lrc101.txt"}, ""},
      {{}, {"ALL"}, kAllSelectionTree, ""},
      {{}, {" all "}, kAllSelectionTree, ""},
      {{},
       {"\xe3\x80\x80"
        "All\xe2\x80\xa9"},
       kAllSelectionTree,
       ""},  // U+3000, U+2029
      {{}, {"*"}, kAllSelectionTree, ""},
      // Patterns: whole keys, one character per "?".
      {{},
       {"*_8_*"},
       {"instances/lc1_8_1.txt", "instances/LC1_8_2.txt", "instances/lr1_8_1.txt",
        "instances/lrc1_8_1.txt"},
       ""},
      {{}, {"LC10?"}, {"instances/lc101.txt", "instances/lc102.txt"}, ""},
      {{}, {"??"}, {"instances/lc.txt"}, ""},
      {{}, {"lc102"}, {"instances/lc102.txt"}, ""},
      {{}, {"lc10"}, {}, "Group/pattern 'lc10' matched 0 instances. " + kExamples},
      {{}, {"bks_all"}, {}, "Group/pattern 'bks_all' matched 0 instances. " + kExamples},
      // The message holds the value as given, untrimmed.
      {{}, {""}, {}, "Group/pattern '' matched 0 instances. " + kExamples},
      {{}, {" "}, {}, "Group/pattern ' ' matched 0 instances. " + kExamples},
      {{}, {"\tLC2 "}, {}, "Group/pattern '\tLC2 ' matched 0 instances. " + kExamples},
      {{}, {"LC", "foo", "bar"}, {}, "Group/pattern 'foo' matched 0 instances. " + kExamples},
      // Several values: a union, each file once, in key order.
      {{},
       {"LC", "lc101", "LC10?"},
       {"instances/lc101.txt", "instances/lc1010.txt", "instances/lc102.txt"},
       ""},
      {{},
       {"LRC", "lc1_8_?"},
       {"instances/lc1_8_1.txt", "instances/LC1_8_2.txt", "instances/lrc101.txt"},
       ""},
      // Instance values by stem and file name, in any case, wherever the value points.
      {{"lc101"}, {}, {"instances/lc101.txt"}, ""},
      {{"LC101"}, {}, {"instances/lc101.txt"}, ""},
      {{"lc101.txt"}, {}, {"instances/lc101.txt"}, ""},
      {{"LC101.TXT"}, {}, {"instances/lc101.txt"}, ""},
      {{"other/dir/lc101.txt"}, {}, {"instances/lc101.txt"}, ""},
      {{"lc1_8_2"}, {}, {"instances/LC1_8_2.txt"}, ""},
      {{"@/outside/lc102.txt"}, {}, {"instances/lc102.txt"}, ""},
      // Files discovery does not list: below the instance directory, or excluded by name.
      {{"sub/lc999.txt"}, {}, {"instances/sub/lc999.txt"}, ""},
      {{"notes.md"}, {}, {"instances/notes.md"}, ""},
      {{"bks_all"}, {}, {"instances/bks_all.txt"}, ""},
      {{"BKS_ALL"}, {}, {"instances/bks_all.txt"}, ""},
      {{""}, {}, {"instances/.txt"}, ""},
      // Existing files anywhere, by canonical path.
      {{"@/outside/data.csv"}, {}, {"outside/data.csv"}, ""},
      {{"@/outside//./data.csv"}, {}, {"outside/data.csv"}, ""},
      {{"@/outside/link.csv"}, {}, {"outside/data.csv"}, ""},
      {{"@/instances/../instances/lc101.txt"}, {"lc101"}, {"instances/lc101.txt"}, ""},
      // Unresolvable values: the value verbatim, the first one only, before any group value.
      {{"nosuch"}, {}, {}, "Cannot resolve instance 'nosuch'"},
      {{"sub/lc999"}, {}, {}, "Cannot resolve instance 'sub/lc999'"},
      {{"@/outside/missing.csv"}, {}, {}, "Cannot resolve instance '{root}/outside/missing.csv'"},
      {{"lc101", "nosuch", "alsonot"}, {}, {}, "Cannot resolve instance 'nosuch'"},
      {{"nosuch"}, {"foo"}, {}, "Cannot resolve instance 'nosuch'"},
      // Run order is key order, whatever the order of the values.
      {{"lr101", "lc101"}, {}, {"instances/lc101.txt", "instances/lr101.txt"}, ""},
      {{"lc101"},
       {"LC"},
       {"instances/lc101.txt", "instances/lc1010.txt", "instances/lc102.txt"},
       ""},
      {{"@/outside/data.csv"}, {"LRC"}, {"outside/data.csv", "instances/lrc101.txt"}, ""},
      // One file under several spellings: the first spelling stays.
      {{"sub/./lc999.txt", "sub//lc999.txt", "sub/lc999.txt"},
       {},
       {"instances/sub/./lc999.txt"},
       ""},
      {{"lc101", "@/instances/./lc101.txt"}, {}, {"instances/lc101.txt"}, ""},
      {{"@/instances/./lc101.txt", "lc101"},
       {"LC"},
       {"instances/lc101.txt", "instances/lc1010.txt", "instances/lc102.txt"},
       ""},
      // Equal keys: the order in which the paths were first added.
      {{"@/outside/lc101.txt", "lc101"}, {}, {"outside/lc101.txt", "instances/lc101.txt"}, ""},
      {{"lc101", "@/outside/lc101.txt"}, {}, {"instances/lc101.txt", "outside/lc101.txt"}, ""},
  };
  ScratchRoot tree;
  make_selection_tree(tree);
  const auto with_root = [&tree](std::string text) {
    if (const std::size_t at = text.find("{root}"); at != std::string::npos) {
      text.replace(at, 6, tree.root);
    }
    if (text.starts_with("@/")) {
      text = tree.path(text.substr(2));
    }
    return text;
  };
  for (const Case& c : cases) {
    std::vector<std::string> instances;
    std::string trace = "instances:";
    for (const std::string& value : c.instances) {
      instances.push_back(with_root(value));
      trace += " '" + value + "'";
    }
    trace += " groups:";
    for (const std::string& value : c.groups) {
      trace += " '" + value + "'";
    }
    SCOPED_TRACE(trace);
    const std::string expected =
        c.error.empty() ? expected_paths(tree, c.expected) : "error: " + with_root(c.error);
    EXPECT_EQ(outcome(resolve_instances(tree.root, instances, c.groups)), expected);
  }
}

TEST(Selection, WithoutValuesTheRunListIsTheDiscoveredList) {
  ScratchRoot tree;
  make_selection_tree(tree);
  EXPECT_EQ(outcome(resolve_instances(tree.root, {}, {})), expected_paths(tree, kAllSelectionTree));
}

TEST(Selection, RelativeValuesAreFirstTriedFromTheWorkingDirectory) {
  ScratchRoot tree;
  make_selection_tree(tree);
  const WorkingDirectory cwd(tree.path("outside"));
  EXPECT_EQ(outcome(resolve_instances(tree.root, {"lc101.txt"}, {})),
            expected_paths(tree, {"outside/lc101.txt"}));
  EXPECT_EQ(outcome(resolve_instances(tree.root, {"./link.csv", "data.csv"}, {})),
            expected_paths(tree, {"outside/data.csv"}));
  // Not a file here, so the name is looked up among the instances.
  EXPECT_EQ(outcome(resolve_instances(tree.root, {"lc101"}, {})),
            expected_paths(tree, {"instances/lc101.txt"}));
}

TEST(Selection, CaseOnlyDuplicatesAreReachedByNameThroughTheLaterOne) {
  ScratchRoot tree;
  tree.files({"instances/lc101.txt", "instances/LC101.txt"});
  const std::vector<std::string> listed = listing_order(tree);
  ASSERT_EQ(listed.size(), 2u);
  const std::string later = tree.path("instances/" + listed[1]);
  for (const char* value : {"lc101", "LC101.TXT"}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(outcome(resolve_instances(tree.root, {value}, {})), later + "\n");
  }
  // A group reaches both, in the order they were listed.
  EXPECT_EQ(outcome(resolve_instances(tree.root, {}, {"lc101"})),
            expected_paths(tree, {"instances/" + listed[0], "instances/" + listed[1]}));
}

TEST(Selection, NothingDiscoveredLeavesNoExamples) {
  ScratchRoot tree;
  tree.file("instances/bks_all.txt");
  EXPECT_EQ(outcome(resolve_instances(tree.root, {}, {})), "");
  EXPECT_EQ(outcome(resolve_instances(tree.root, {}, {"ALL"})),
            "error: Group/pattern 'ALL' matched 0 instances. Examples available: ");
  EXPECT_EQ(outcome(resolve_instances(tree.root, {"bks_all"}, {})),
            expected_paths(tree, {"instances/bks_all.txt"}));
}

}  // namespace
}  // namespace sorvik
