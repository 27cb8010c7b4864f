#include "core/bks.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "scratch.h"

namespace sorvik {
namespace {

using Entry = std::tuple<std::string, std::int32_t, double>;

// The map in key order, so that a whole expected content compares in one assertion.
std::vector<Entry> entries(const BksMap& map) {
  std::vector<Entry> out;
  for (const auto& [key, record] : map) {
    out.emplace_back(key, record.vehicles, record.distance);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ParseBks, AcceptsAndRejectsLinesOneByOne) {
  struct Case {
    std::string text;
    std::vector<Entry> expected;
  };
  const Case cases[] = {
      {"LC101 10 828.94", {{"lc101", 10, 828.94}}},
      // Only A-Z fold; the family prefix admits LC, LR and LRC in any case.
      {"Lrc2_10_5 11 700.5", {{"lrc2_10_5", 11, 700.5}}},
      {"lR101 19 650.5", {{"lr101", 19, 650.5}}},
      {"c101 10 828.94", {}},
      {"Instance Vehicles Distance", {}},
      {"l 10 828.94", {}},
      {"\xC3\x84lc101 10 828.94", {}},
      // A key is the whole first field: an extension stays part of it.
      {"lc101.txt 10 828.94", {{"lc101.txt", 10, 828.94}}},
      // Vehicles: optional sign, digits only, within 32 bits.
      {"lc101 +10 828.94 extra words", {{"lc101", 10, 828.94}}},
      {"lc101 -3 828.94", {{"lc101", -3, 828.94}}},
      {"lc101 2147483647 1", {{"lc101", 2147483647, 1.0}}},
      {"lc101 -2147483648 1", {{"lc101", -2147483647 - 1, 1.0}}},
      {"lc101 2147483648 1", {}},
      {"lc101 -2147483649 1", {}},
      {"lc101 ten 828.94", {}},
      {"lc101 10.0 828.94", {}},
      {"lc101 1e1 828.94", {}},
      {"lc101 + 828.94", {}},
      {"lc101 0x10 828.94", {}},
      // Distance: decimal comma, exponents, sign; every comma becomes a point.
      {"lrc101 11 700,5", {{"lrc101", 11, 700.5}}},
      {"lrc101 11 1,070.5", {}},
      {"lc101 10 8.2894e2", {{"lc101", 10, 828.94}}},
      {"lc101 10 -1", {{"lc101", 10, -1.0}}},
      {"lc101 10 .5", {{"lc101", 10, 0.5}}},
      {"lc101 10 inf", {{"lc101", 10, INFINITY}}},
      {"lc101 10 828.94x", {}},
      {"lc101 10 0x1p3", {}},
      {"lc101 10 ,", {}},
      // Too few fields.
      {"lc101 10", {}},
      {"lc101", {}},
      {"", {}},
      // Unicode white space separates fields like spaces and tabs, at both ends too.
      {"\t lc101\t\t10 \xE3\x80\x80"
       "828.94\xC2\xA0",
       {{"lc101", 10, 828.94}}},
      {"lc101\xE2\x80\x83"
       "10\xC2\x85"
       "828.94",
       {{"lc101", 10, 828.94}}},
      // No-break-like characters outside White_Space do not separate.
      {"lc101\xE2\x80\x8B"
       "10 828.94",
       {}},
      // Line ends: LF, CRLF, a last line without end, empty lines between.
      {"lc101 10 828.94\r\nlr101 19 650.5\r\n", {{"lc101", 10, 828.94}, {"lr101", 19, 650.5}}},
      {"lc101 10 828.94\n\n\nlr101 19 650.5", {{"lc101", 10, 828.94}, {"lr101", 19, 650.5}}},
      // A record never spans lines.
      {"lc101 10\n828.94", {}},
      {"lc101\r10 828.94", {{"lc101", 10, 828.94}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(entries(parse_bks(c.text)), c.expected);
  }
}

TEST(ParseBks, DuplicatesKeepTheBetterEntry) {
  struct Case {
    std::string text;
    Entry expected;
  };
  const Case cases[] = {
      // Fewer vehicles win over a smaller distance, in either order.
      {"LC101 10 828.94\nlc101 9 900", {"lc101", 9, 900.0}},
      {"lc101 9 900\nLC101 10 828.94", {"lc101", 9, 900.0}},
      // Equal vehicles: a strictly smaller distance wins.
      {"lc101 10 828.94\nlc101 10 828.90", {"lc101", 10, 828.90}},
      {"lc101 10 828.90\nlc101 10 828.94", {"lc101", 10, 828.90}},
      {"lc101 10 828.94\nlc101 10 830.00", {"lc101", 10, 828.94}},
      // A tie keeps the first entry; -0 and 0 compare equal, so the first sign stays.
      {"lc101 10 0\nLC101 10 -0", {"lc101", 10, 0.0}},
      // A later malformed line is not a duplicate.
      {"lc101 10 828.94\nlc101 9 nine", {"lc101", 10, 828.94}},
      // A chain of three: each later line is judged against the current winner.
      {"lc101 11 1\nlc101 10 900\nlc101 10 850", {"lc101", 10, 850.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    const BksMap map = parse_bks(c.text);
    EXPECT_EQ(entries(map), std::vector<Entry>{c.expected});
    ASSERT_EQ(map.count("lc101"), 1u);
    EXPECT_EQ(std::signbit(map.at("lc101").distance), std::signbit(std::get<2>(c.expected)));
  }
}

TEST(ParseBks, NotANumberIsKeptAndNeverBeatenOnDistance) {
  // Comparisons with NaN are false: a stored NaN stays against an equal vehicle count, and a
  // NaN never replaces a number, but fewer vehicles still win.
  BksMap map =
      parse_bks("lc101 10 nan\nlc101 10 1\nlr101 5 2\nlr101 5 NaN\nlc102 3 nan\nlc102 2 7");
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(map.at("lc101").vehicles, 10);
  EXPECT_TRUE(std::isnan(map.at("lc101").distance));
  EXPECT_EQ(map.at("lr101").distance, 2.0);
  EXPECT_EQ(map.at("lc102").vehicles, 2);
  EXPECT_EQ(map.at("lc102").distance, 7.0);
}

TEST(ParseBks, TheExampleTable) {
  const std::string text =
      "Instance  Vehicles  Distance\n"
      "LC101     10        828.94\n"
      "lc101     10        830.00\n"
      "LR101     19        650,5\n"
      "c101      10        828.94\n";
  const std::vector<Entry> expected = {{"lc101", 10, 828.94}, {"lr101", 19, 650.5}};
  EXPECT_EQ(entries(parse_bks(text)), expected);
  std::string crlf;
  for (char c : text) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  EXPECT_EQ(entries(parse_bks(crlf)), expected);
}

TEST(ParseBks, SurvivesArbitraryBytesAndLongLines) {
  // Lines of every byte value but the line feed around one record: only the record counts.
  std::string binary;
  for (int i = 0; i < 4096; ++i) {
    const char byte = static_cast<char>((i * 131 + 7) & 0xFF);
    binary.push_back(byte == '\n' ? '\0' : byte);
    if (i % 97 == 0) {
      binary += i == 2037 ? "\nlc7 3 4.5\n" : "\n";
    }
  }
  EXPECT_EQ(entries(parse_bks(binary)), (std::vector<Entry>{{"lc7", 3, 4.5}}));
  const std::string long_line = "lc101 10 " + std::string(1 << 20, '9');
  ASSERT_EQ(parse_bks(long_line).count("lc101"), 1u);
  EXPECT_TRUE(std::isinf(parse_bks(long_line).at("lc101").distance));
  EXPECT_TRUE(parse_bks(std::string(1 << 20, 'l') + " 10 1").empty());
  // NUL is ordinary text: it stays in the key.
  EXPECT_EQ(entries(parse_bks(std::string("lc\0x 1 2", 8))),
            (std::vector<Entry>{{std::string("lc\0x", 4), 1, 2.0}}));
}

// A scratch directory per test, removed afterwards.
class LoadBks : public testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& content) {
    const std::string path = dir_ + "/" + name;
    test_support::write_file(path, content);
    return path;
  }

  test_support::ScratchDir scratch_;
  const std::string dir_ = scratch_.path();
};

TEST_F(LoadBks, MissingFileIsAnEmptyTable) {
  for (const std::string& path : {dir_ + "/absent.txt", dir_ + "/no/such/dir/bks.txt"}) {
    SCOPED_TRACE(path);
    const Result<BksMap> bks = load_bks(path);
    ASSERT_TRUE(bks.ok());
    EXPECT_TRUE(bks.value().empty());
  }
}

TEST_F(LoadBks, DanglingLinkCountsAsMissing) {
  const std::string link = dir_ + "/link.txt";
  ASSERT_EQ(symlink((dir_ + "/nowhere").c_str(), link.c_str()), 0);
  const Result<BksMap> bks = load_bks(link);
  ASSERT_TRUE(bks.ok());
  EXPECT_TRUE(bks.value().empty());
}

TEST_F(LoadBks, ReadsRecordsFromAFile) {
  const std::string path =
      write("bks.txt", "Instance Vehicles Distance\r\nLC101 10 828,94\r\nlc101 9 900");
  const Result<BksMap> bks = load_bks(path);
  ASSERT_TRUE(bks.ok()) << bks.error();
  EXPECT_EQ(entries(bks.value()), (std::vector<Entry>{{"lc101", 9, 900.0}}));
}

TEST_F(LoadBks, EmptyFileIsAnEmptyTable) {
  const Result<BksMap> bks = load_bks(write("empty.txt", ""));
  ASSERT_TRUE(bks.ok());
  EXPECT_TRUE(bks.value().empty());
}

TEST_F(LoadBks, UnreadableOrInvalidFilesAreErrors) {
  ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0755), 0);
  // A name that is not UTF-8 is shown with U+FFFD in the message.
  ASSERT_EQ(mkdir((dir_ + "/bad\xFF").c_str(), 0755), 0);
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {dir_ + "/sub", "failed to read BKS file " + dir_ + "/sub: Is a directory (os error 21)"},
      {dir_ + "/bad\xFF",
       "failed to read BKS file " + dir_ + "/bad\xEF\xBF\xBD: Is a directory (os error 21)"},
      {write("latin1.txt", "LC101 10 828.94\n\xE9t\xE9 1 2\n"),
       "failed to read BKS file " + dir_ + "/latin1.txt: stream did not contain valid UTF-8"},
      // One bad byte anywhere, even past every record, spoils the whole file.
      {write("tail.txt", "LC101 10 828.94\n" + std::string(100000, ' ') + "\xC3"),
       "failed to read BKS file " + dir_ + "/tail.txt: stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Result<BksMap> bks = load_bks(c.path);
    ASSERT_FALSE(bks.ok());
    EXPECT_EQ(bks.error(), c.expected);
  }
}

TEST_F(LoadBks, ReadsAFileLargerThanOneBuffer) {
  std::string content;
  for (int i = 0; i < 20000; ++i) {
    content +=
        "lc" + std::to_string(i) + " " + std::to_string(i % 50) + " " + std::to_string(i) + ".5\n";
  }
  const Result<BksMap> bks = load_bks(write("big.txt", content));
  ASSERT_TRUE(bks.ok());
  ASSERT_EQ(bks.value().size(), 20000u);
  EXPECT_EQ(bks.value().at("lc19999").vehicles, 49);
  EXPECT_EQ(bks.value().at("lc19999").distance, 19999.5);
}

TEST_F(LoadBks, ReadsFromAPipe) {
  // What a shell's process substitution hands over: not a regular file, but readable to its end.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string text = "LC101 10 828.94\n";
  ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fds[1]);
  const Result<BksMap> bks = load_bks("/dev/fd/" + std::to_string(fds[0]));
  close(fds[0]);
  ASSERT_TRUE(bks.ok()) << bks.error();
  EXPECT_EQ(entries(bks.value()), (std::vector<Entry>{{"lc101", 10, 828.94}}));
}

#if !defined(__SANITIZE_ADDRESS__)
// Run in a child whose address space is capped, where reading /dev/zero soon runs out of memory.
[[noreturn]] void load_endless_input_with_little_memory() {
  const rlimit limit{512u << 20, 512u << 20};
  setrlimit(RLIMIT_AS, &limit);
  const Result<BksMap> bks = load_bks("/dev/zero");
  const bool expected =
      !bks.ok() &&
      bks.error() == "failed to read BKS file /dev/zero: Cannot allocate memory (os error 12)";
  std::_Exit(expected ? 0 : 1);
}
#endif

TEST(LoadBksMemory, EndlessInputIsAReadErrorNotACrash) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator aborts instead of failing an allocation";
#else
  EXPECT_EXIT(load_endless_input_with_little_memory(), testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace sorvik
