/*
 * Checks how the solver binary is found or built, with a shell script in place of cargo so that no
 * real build runs. The fixture puts the script first on PATH and sends our output to a file in the
 * project root. The script leaves a record in the directory where it runs, so a test can tell
 * whether a build was started, where, with what arguments and after which output. Tests set up the
 * script first, then call prepare and look at the result, the output and that record.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "command_line.h"
#include "platform/output.h"
#include "scratch.h"

namespace sorvik {
namespace {

using test_support::read_file;
using test_support::ScopedEnv;
using test_support::ScratchDir;
using test_support::write_file;
using test_support::write_script;

// A project root, a folder with a stand-in "cargo" first on PATH, and our standard output as a
// file in the root, so that the stand-in can show what had been written when it started.
class PrepareSolverTest : public ::testing::Test {
 protected:
  // The system folders stay on PATH because the script itself needs programs such as cat.
  PrepareSolverTest()
      : path_("PATH", tools_.path() + ":/bin:/usr/bin"),
        out_fd_(open((root_ / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)),
        buffer_(out_fd_),
        out_(&buffer_) {}
  ~PrepareSolverTest() override { close(out_fd_); }

  // The stand-in records where it ran, its arguments and our output so far, then runs `tail`.
  void cargo(const std::string& tail) {
    write_script(tools_ / "cargo",
                 "{ pwd -P; echo \"$@\"; cat out.txt; } > cargo-saw\n" + tail + "\n");
  }

  Result<std::string> prepare(const std::string& bin, bool release) {
    Result<std::string> result = prepare_solver(root_.path(), bin, release, out_);
    // Empties the stream's buffer into the file, so that output() sees everything written so far.
    out_.flush();
    return result;
  }

  std::string output() const { return read_file(root_ / "out.txt"); }
  // The script writes its record to a relative path, so this is true only if it ran in the root.
  bool cargo_ran() const { return std::filesystem::exists(root_ / "cargo-saw"); }

  // The order matters, as members are built in the order of declaration: path_ needs tools_,
  // out_fd_ needs root_, and the stream needs its buffer, which needs the descriptor.
  ScratchDir root_;
  ScratchDir tools_;
  ScopedEnv path_;
  int out_fd_;
  FdStreamBuf buffer_;
  std::ostream out_;
};

// Existing is all that is asked: an empty file, a directory and even the root itself, from an
// empty name, are accepted. With something there, --release builds nothing.
TEST_F(PrepareSolverTest, AnExistingSolverIsUsedAsItIs) {
  cargo("exit 0");
  write_file(root_ / "target/release/dravon", "");
  std::filesystem::create_directories(root_ / "some/dir");
  std::filesystem::create_symlink(root_ / "target/release/dravon", root_ / "link");
  // Relative names are joined to the root and absolute ones kept. The link comes back under its
  // own name, not as its target.
  const std::pair<std::string, std::string> cases[] = {
      {"target/release/dravon", root_ / "target/release/dravon"},
      {root_ / "target/release/dravon", root_ / "target/release/dravon"},
      {"some/dir", root_ / "some/dir"},
      {"", root_ / ""},
      {"link", root_ / "link"},
  };
  for (const auto& [bin, path] : cases) {
    for (const bool release : {false, true}) {
      SCOPED_TRACE(bin + (release ? " --release" : ""));
      const Result<std::string> solver = prepare(bin, release);
      ASSERT_TRUE(solver.ok()) << solver.error();
      EXPECT_EQ(solver.value(), path);
    }
  }
  EXPECT_EQ(output(), "");
  EXPECT_FALSE(cargo_ran());
}

TEST_F(PrepareSolverTest, AMissingSolverWithoutReleaseIsAnError) {
  cargo("exit 0");
  // The link itself is there but its target is not, and that counts as missing.
  std::filesystem::create_symlink(root_ / "nowhere", root_ / "dangling");
  // Each row pairs the name with the path shown in the message, where an invalid byte appears as
  // U+FFFD.
  const std::pair<std::string, std::string> cases[] = {
      {"target/release/dravon", root_ / "target/release/dravon"},
      {"dangling", root_ / "dangling"},
      {"/nonexistent/\xFF" "bin", "/nonexistent/\xEF\xBF\xBD" "bin"},
  };
  for (const auto& [bin, shown] : cases) {
    SCOPED_TRACE(bin);
    const Result<std::string> solver = prepare(bin, false);
    ASSERT_FALSE(solver.ok());
    EXPECT_EQ(solver.error(), "Binary '" + shown + "' does not exist. Build it first or pass --release.");
  }
  EXPECT_EQ(output(), "");
  EXPECT_FALSE(cargo_ran());
}

// The script copies our output as soon as it starts. Finding the "[build]" line in its record
// shows that the line had been flushed before the build began; left in the buffer, it would come
// after the build's own output.
TEST_F(PrepareSolverTest, ReleaseBuildsInTheProjectRootAfterAnnouncingIt) {
  cargo("echo built");
  const Result<std::string> solver = prepare("/nonexistent/solver", true);
  ASSERT_TRUE(solver.ok()) << solver.error();
  // No second look: the path is returned whether or not the build made it.
  EXPECT_EQ(solver.value(), "/nonexistent/solver");
  // The build's own output went to the same standard output as ours, after our line.
  EXPECT_EQ(read_file(root_ / "cargo-saw"),
            root_.path() + "\nbuild --release\n[build] cargo build --release\n");
}

TEST_F(PrepareSolverTest, AFailingBuildIsAnError) {
  // The last one ends by a signal and so has no exit code; it must count as a failure just like a
  // nonzero code.
  for (const std::string tail : {"exit 1", "exit 101", "kill -9 $$"}) {
    SCOPED_TRACE(tail);
    cargo(tail);
    const Result<std::string> solver = prepare("target/release/dravon", true);
    ASSERT_FALSE(solver.ok());
    EXPECT_EQ(solver.error(), "cargo build --release failed");
  }
}

TEST_F(PrepareSolverTest, ABuildThatCannotStartIsAnError) {
  {
    // With only the root on PATH there is no cargo to be found, so the start itself fails.
    const ScopedEnv no_cargo("PATH", root_.path());
    const Result<std::string> solver = prepare("target/release/dravon", true);
    ASSERT_FALSE(solver.ok());
    EXPECT_EQ(solver.error(),
              "failed to start cargo build --release: No such file or directory (os error 2)");
  }
  // Now cargo can be found, but the directory to run it in is missing. The system's text is the
  // same for both causes.
  cargo("exit 0");
  const Result<std::string> solver =
      prepare_solver(root_ / "missing-root", "target/release/dravon", true, out_);
  ASSERT_FALSE(solver.ok());
  EXPECT_EQ(solver.error(),
            "failed to start cargo build --release: No such file or directory (os error 2)");
  EXPECT_FALSE(cargo_ran());
}

}  // namespace
}  // namespace sorvik
