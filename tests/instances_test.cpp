/*
 * Tests how instance files are found and ordered, on real files in a scratch project root.
 * discover_instance_files lists the instances directory below a root, keeps names by extension and
 * prefix rules, and sorts them by the key that stem_lower derives from a path. Each test builds
 * its tree through ScratchRoot, then flattens the result with outcome and compares it with text
 * built the same way. A single string comparison therefore covers the paths, their order and any
 * error message.
 */
#include "instances.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sorvik {
namespace {

namespace fs = std::filesystem;

// A scratch project root, removed with everything below it when the test ends. The root is
// canonical so that paths resolved through realpath can be compared with it.
struct ScratchRoot {
  std::string root;

  ScratchRoot() {
    std::string pattern = (fs::temp_directory_path() / "sorvik-instances-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer.
    // The failure is reported with ADD_FAILURE because the fatal ASSERT macros cannot be used in a
    // constructor.
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp failed";
    }
    root = fs::canonical(pattern).string();
  }
  ~ScratchRoot() {
    // The overload with an error code reports a failed removal without throwing, as an exception
    // leaving a destructor would end the whole test program.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  // A copy would remove the same directory a second time, possibly while the other object still
  // uses it.
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;

  std::string path(const std::string& relative) const { return root + "/" + relative; }

  // Names are bytes: std::filesystem passes them through unchanged on POSIX.
  void file(const std::string& relative) const {
    // Parents are made on demand, so a test that puts a file in instances/ need not call dir()
    // first.
    fs::create_directories(fs::path(path(relative)).parent_path());
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // discovery runs.
    std::ofstream(path(relative)) << "instance\n";
  }
  void dir(const std::string& relative) const { fs::create_directories(path(relative)); }
  void files(const std::vector<std::string>& relatives) const {
    for (const std::string& relative : relatives) {
      file(relative);
    }
  }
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

// Errors get a prefix and paths a newline each, so an error cannot pass for a list and an empty
// list becomes an empty string.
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
  // The plain vector converts to a successful Result, which sends expected and actual paths
  // through the same formatting.
  return outcome(under(tree, relatives));
}

TEST(StemLower, LowersOnlyAsciiLettersOfTheStem) {
  struct Case {
    const char* path;
    const char* key;
  };
  // Only the last extension goes, so a.b.txt gives a.b, and a leading dot alone starts no
  // extension. An empty key means that there is no usable name: an empty path, the root, "..", or
  // a stem that is not valid UTF-8.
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

TEST(Discovery, ListsTxtNamesMinusTheExcludedOnes) {
  ScratchRoot tree;
  // The rules are case-sensitive and look at the start of the name: bks_all.txt is dropped while
  // BKS_all.txt and mybks_1.txt stay, and TEST.TXT fails on its extension. bks.txt is excluded as
  // a whole name, so bks.txt.txt remains. The pairs differing only in case need a case-sensitive
  // file system.
  for (const char* name :
       {"lc101.txt", "LC1_8_1.txt", "bks_all.txt", "notes.md", "TEST.TXT", "bks.txt",
        "bks.txt.txt", "mybks_1.txt", "BKS_all.txt", "test_small.txt", "Test_small.txt",
        "result_1.txt", "results.txt", ".txt", "..txt", "a.b.txt", "README", "lc102.txt.bak",
        "lc103.Txt", "lc104.txt ", "x."}) {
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
  EXPECT_EQ(outcome(discover_instance_files(tree.root)),
            expected_paths(tree, {"instances/lc.txt", "instances/LC10.txt", "instances/lc101.txt",
                                  "instances/lc1_8_1.txt", "instances/lc201.txt",
                                  "instances/lr101.txt", "instances/lr1_8_1.txt",
                                  "instances/lrc101.txt", "instances/zz.txt",
                                  "instances/\xc3\x84\x62.txt"}));
}

TEST(Discovery, CaseOnlyDuplicatesKeepTheListingOrder) {
  ScratchRoot tree;
  // All 32 spellings of one key: enough equal keys that an unstable sort shows.
  const std::string word = "lcabc";
  // Bit i of the mask raises letter i: mask 5 has bits 0 and 2 set and gives LcAbc. All 32 names
  // must exist side by side, which needs a case-sensitive file system.
  for (unsigned mask = 0; mask < 32; ++mask) {
    std::string name = word;
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (mask & (1u << i)) {
        name[i] = static_cast<char>(name[i] - 'a' + 'A');
      }
    }
    tree.file("instances/" + name + ".txt");
  }
  // Two neighbours enclose the group of equal keys: lcab is a prefix of lcabc and sorts before it,
  // lcabd sorts after it.
  tree.files({"instances/lcab.txt", "instances/lcabd.txt"});
  std::vector<std::string> expected = {"instances/lcab.txt"};
  // The system's listing order is not known in advance, so the expected order of the equal keys is
  // read from the directory itself. The tree must not change between this listing and the
  // discovery below.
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
  // The link's target does not exist, so any check of the file type or existence would lose this
  // entry. The directory x.txt is listed for the same reason: its name fits.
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
  // An invalid name that ends in .txt fails the whole discovery, even beside a good file and even
  // when its prefix would exclude it, so validity is settled before exclusion. Without the
  // extension it is skipped. In messages the bad byte 0xFF appears as U+FFFD, the bytes EF BF BD.
  const Case cases[] = {
      {"invalid name with the extension", {"\xff.txt", "lc101.txt"},
       "error: invalid UTF-8 file name: {root}/instances/\xef\xbf\xbd.txt"},
      {"invalid excluded name", {"bks_\xff.txt"},
       "error: invalid UTF-8 file name: {root}/instances/bks_\xef\xbf\xbd.txt"},
      {"invalid name without the extension", {"lc\xff.dat", "\xff", "a.\xfftxt", "lc101.txt"},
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
      // The scratch path is known only at run time, so the table holds a placeholder, and 6 is the
      // length of "{root}".
      expected.replace(expected.find("{root}"), 6, tree.root);
    } else {
      // The directory is put in front once, so a successful case here can expect just one listed
      // name.
      expected = tree.path("instances/" + c.expected);
    }
    EXPECT_EQ(outcome(discover_instance_files(tree.root)), expected);
  }
}

TEST(Discovery, UnreadableDirectoryNamesThePathAndTheSystemError) {
  ScratchRoot tree;
  EXPECT_EQ(outcome(discover_instance_files(tree.root)),
            "error: failed to read " + tree.root +
                "/instances: No such file or directory (os error 2)");
  // The root itself may hold invalid bytes; the message must still be readable text, with the byte
  // replaced.
  EXPECT_EQ(outcome(discover_instance_files(tree.root + "/\xff")),
            "error: failed to read " + tree.root +
                "/\xef\xbf\xbd/instances: No such file or directory (os error 2)");
  // A plain file now takes the directory's place, which changes the system error from 2 to 20.
  tree.file("instances");
  EXPECT_EQ(outcome(discover_instance_files(tree.root)),
            "error: failed to read " + tree.root + "/instances: Not a directory (os error 20)");
}

TEST(Discovery, EmptyDirectoryIsAnEmptyList) {
  ScratchRoot tree;
  tree.dir("instances");
  tree.file("lc101.txt");  // beside the instance directory, not in it
  const Result<std::vector<std::string>> discovered = discover_instance_files(tree.root);
  // The message is evaluated only when the assertion fails, so error() is not called on a
  // successful result.
  ASSERT_TRUE(discovered.ok()) << discovered.error();
  EXPECT_TRUE(discovered.value().empty());
}

}  // namespace
}  // namespace sorvik
