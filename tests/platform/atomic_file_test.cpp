/*
 * Checks that a file written through AtomicFile appears under its name all at once or not at all.
 * With a path, text goes to a temporary file that commit renames into place, and destruction
 * without commit removes it. With a descriptor, text goes straight to that descriptor, which stays
 * open and belongs to the caller. Failures come back as results that name the target and the
 * system error.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "scratch.h"

namespace sorvik {
namespace {

using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

// Listing the whole directory is what reveals a leftover temporary file. The names are sorted
// because directory order is unspecified.
std::vector<std::string> names_in(const ScratchDir& scratch) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicFile, ReplacesTheFileOnlyOnCommit) {
  ScratchDir scratch;
  const std::string path = scratch / "report.txt";
  write_file(path, "earlier\n");
  Result<std::unique_ptr<AtomicFile>> file = AtomicFile::create(path);
  ASSERT_TRUE(file.ok()) << file.error();
  file.value()->out() << "new report\n" << std::flush;
  EXPECT_EQ(read_file(path), "earlier\n");  // flushed, yet not in place
  ASSERT_TRUE(file.value()->commit().ok());
  EXPECT_EQ(read_file(path), "new report\n");
  // Destroys the object before the directory is listed, so the check also covers what the
  // destructor does after a successful commit.
  file.value().reset();
  EXPECT_EQ(names_in(scratch), std::vector<std::string>{"report.txt"});
}

TEST(AtomicFile, LeavesNothingBehindWithoutCommit) {
  struct Case {
    const char* label;
    bool earlier;
  };
  for (const Case& c : {Case{"over an earlier file", true}, Case{"where there was none", false}}) {
    SCOPED_TRACE(c.label);
    ScratchDir scratch;
    const std::string path = scratch / "report.txt";
    if (c.earlier) {
      write_file(path, "earlier\n");
    }
    {
      // The inner block ends the object's life without a commit, so its cleanup has run before the
      // directory is examined.
      Result<std::unique_ptr<AtomicFile>> file = AtomicFile::create(path);
      ASSERT_TRUE(file.ok()) << file.error();
      file.value()->out() << std::string(100000, 'x');
    }
    EXPECT_EQ(names_in(scratch),
              c.earlier ? std::vector<std::string>{"report.txt"} : std::vector<std::string>{});
    if (c.earlier) {
      EXPECT_EQ(read_file(path), "earlier\n");
    }
  }
}

TEST(AtomicFile, NamesThePathWhenItCannotBeCreatedOrPutInPlace) {
  ScratchDir scratch;
  // The missing parent directory must be reported by create itself, before any text is written.
  const std::string nowhere = scratch / "missing/report.txt";
  Result<std::unique_ptr<AtomicFile>> uncreatable = AtomicFile::create(nowhere);
  ASSERT_FALSE(uncreatable.ok());
  EXPECT_EQ(uncreatable.error(),
            "failed to create " + nowhere + ": No such file or directory (os error 2)");

  // A folder where the file should go: the temporary is written, the rename fails.
  const std::string folder = scratch / "taken";
  std::filesystem::create_directory(folder);
  Result<std::unique_ptr<AtomicFile>> file = AtomicFile::create(folder);
  ASSERT_TRUE(file.ok()) << file.error();
  file.value()->out() << "text\n";
  const Result<Done> committed = file.value()->commit();
  ASSERT_FALSE(committed.ok());
  // The message names the requested path, not the temporary one, because the requested path is the
  // one the caller knows.
  EXPECT_EQ(committed.error(), "failed to write " + folder + ": Is a directory (os error 21)");
  file.value().reset();
  // A failed commit must not leave the temporary file behind either; only the folder that blocked
  // the rename remains.
  EXPECT_EQ(names_in(scratch), std::vector<std::string>{"taken"});
}

TEST(AtomicFile, WritesADescriptorAsItGoesAndLeavesItOpen) {
  ScratchDir scratch;
  const std::string path = scratch / "out.txt";
  // UniqueFd owns the descriptor for the whole test, while AtomicFile below just borrows its
  // number.
  const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  ASSERT_TRUE(fd.valid());
  {
    AtomicFile out(fd.get());
    out.out() << "to the descriptor\n";
    EXPECT_TRUE(out.commit().ok());
  }
  EXPECT_EQ(read_file(path), "to the descriptor\n");
  // F_GETFD returns -1 for a closed descriptor, so this shows that destroying the AtomicFile did
  // not close it.
  EXPECT_NE(::fcntl(fd.get(), F_GETFD), -1);

  // On Linux /dev/full opens normally but refuses writes with "no space left", which gives a write
  // error without filling a disk.
  const UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full.valid());
  AtomicFile out(full.get());
  out.out() << "lost\n";
  // Streaming the text returns no error to the caller, so commit has to flush and report the
  // failed write.
  const Result<Done> committed = out.commit();
  ASSERT_FALSE(committed.ok());
  EXPECT_EQ(committed.error(),
            "failed to write to standard output: No space left on device (os error 28)");
}

}  // namespace
}  // namespace sorvik
