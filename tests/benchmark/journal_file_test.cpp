/*
 * Checks the journal file on real files: appending, repairing an unfinished last line, reporting
 * system errors, and locking between writers. Each test opens a file with JournalFile::open,
 * appends whole lines that carry their own newline, and compares the bytes or the error text that
 * result. The device /dev/full stands in for a full disk, and threads with separate JournalFile
 * objects stand in for separate processes.
 */
#include "benchmark/journal_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scratch.h"

namespace sorvik {
namespace {

using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

// Also asserts that opening gave no warning, so the repair of a torn line is expected to be
// silent.
JournalFile open_or_fail(const std::string& path) {
  std::vector<std::string> warnings;
  Result<JournalFile> file = JournalFile::open(path, warnings);
  EXPECT_TRUE(file.ok()) << (file.ok() ? "" : file.error());
  EXPECT_EQ(warnings, std::vector<std::string>{});
  return std::move(file.value());
}

TEST(JournalFile, AppendsToWhatIsThereAndRepairsATornLastLine) {
  ScratchDir dir;
  const struct {
    const char* label;
    std::optional<std::string> before;  // none: the file does not exist yet
    std::string after;
  } cases[] = {
      {"created", std::nullopt, "{\"a\":1}\n{\"b\":2}\n"},
      {"empty", "", "{\"a\":1}\n{\"b\":2}\n"},
      {"whole lines kept", "{\"x\":0}\n", "{\"x\":0}\n{\"a\":1}\n{\"b\":2}\n"},
      {"torn line ended first", "{\"x\":0}\n{\"y\":", "{\"x\":0}\n{\"y\":\n{\"a\":1}\n{\"b\":2}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The label doubles as the file name, so every case has a file of its own in the shared
    // directory.
    const std::string path = dir / (std::string(c.label) + ".jsonl");
    // No value leaves the file missing, while an empty string creates a file of zero bytes: two
    // different starting points for open.
    if (c.before) {
      write_file(path, *c.before);
    }
    JournalFile file = open_or_fail(path);
    ASSERT_TRUE(file.append("{\"a\":1}\n").ok());
    ASSERT_TRUE(file.append("{\"b\":2}\n").ok());
    ASSERT_TRUE(file.sync().ok());
    // In the torn case `{"y":` stays as it was and only gains a newline, so the first appended
    // record starts on a line of its own.
    EXPECT_EQ(read_file(path), c.after);
  }
}

TEST(JournalFile, OpenAndWriteErrorsNameTheFileAndTheSystemError) {
  ScratchDir dir;
  std::vector<std::string> warnings;
  const Result<JournalFile> directory = JournalFile::open(dir.path(), warnings);
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.error(),
            "failed to open journal " + dir.path() + ": Is a directory (os error 21)");
  const Result<JournalFile> missing = JournalFile::open(dir / "no/such/dir/j", warnings);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "failed to open journal " + dir.path() +
                                 "/no/such/dir/j: No such file or directory (os error 2)");

  // This device opens normally and refuses each write for lack of space, which separates a write
  // error from an open error.
  JournalFile full = open_or_fail("/dev/full");
  const Result<Done> written = full.append("{}\n");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(),
            "failed to write journal /dev/full: No space left on device (os error 28)");
  EXPECT_TRUE(full.sync().ok()) << "a device without storage has nothing to flush";
  EXPECT_EQ(warnings, std::vector<std::string>{});
}

// Writers with descriptors of their own, as two harnesses have: the lock must keep every
// line whole, even lines far longer than a pipe's atomic write.
TEST(JournalFile, ConcurrentWritersNeverInterleave) {
  ScratchDir dir;
  const std::string path = dir / "shared.jsonl";
  constexpr int kWriters = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    // `w` is captured by value, because the loop goes on changing it while the thread runs.
    writers.emplace_back([&path, w] {
      JournalFile file = open_or_fail(path);
      for (int i = 0; i < kLines; ++i) {
        const std::string line = std::to_string(w) + ":" + std::to_string(i) + ":" +
                                 std::string(8192 + i, static_cast<char>('a' + w)) + "\n";
        EXPECT_TRUE(file.append(line).ok());
      }
    });
  }
  for (std::thread& writer : writers) {
    writer.join();
  }
  std::istringstream lines(read_file(path));
  std::set<std::string> seen;
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first + 1);
    // This stops a line without colons too: `first + 1` then wraps to 0 and the second search also
    // finds nothing, so stoi never sees such a line.
    ASSERT_NE(second, std::string::npos);
    const int w = std::stoi(line.substr(0, first));
    const int i = std::stoi(line.substr(first + 1, second - first - 1));
    ASSERT_EQ(line.substr(second + 1), std::string(8192 + i, static_cast<char>('a' + w)));
    seen.insert(line.substr(0, second));
  }
  // Whole lines alone would not show a lost one; 4 writers with 200 lines each must leave 800
  // different prefixes.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kWriters * kLines));
}

}  // namespace
}  // namespace sorvik
