/*
 * Runs prepare_solver on scratch folders with a shell script standing in for cargo. A path that
 * exists is accepted without a build, a missing one is an error without release, and with release
 * the build is looked up along the given PATH and run in the project root. The script leaves a
 * file named cargo-saw in the folder it runs in, which tells the tests whether and how it was
 * started. The fixture's prepare flushes our stream after each call, so that output() reads
 * everything written.
 */
#include "benchmark/solver_binary.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/environment.h"
#include "platform/output.h"
#include "scratch.h"

namespace sorvik {
namespace {

using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;
using test_support::write_script;

// A project root, a folder with a stand-in "cargo" first on the PATH the build is given, and
// our standard output as a file in the root, so that the stand-in can show what had been
// written when it started.
class PrepareSolverTest : public ::testing::Test {
 protected:
  PrepareSolverTest()
      : out_fd_(open((root_ / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)),
        buffer_(out_fd_),
        out_(&buffer_) {}
  ~PrepareSolverTest() override { close(out_fd_); }

  // The stand-in records where it ran, its arguments and our output so far, then runs `tail`.
  void cargo(const std::string& tail) {
    // Both file names are relative, so the script finds out.txt and leaves cargo-saw where
    // cargo_ran looks only if it runs in root_. The tail comes last and so decides how the build
    // ends.
    write_script(tools_ / "cargo",
                 "{ pwd -P; echo \"$@\"; cat out.txt; } > cargo-saw\n" + tail + "\n");
  }

  Result<Done> prepare(const std::string& solver_path, bool release,
                       const std::string& search_path) {
    // PATH is replaced in the list handed to prepare_solver, not in the test process itself.
    const std::vector<std::string> environment =
        environment_with(process_environment(), "PATH", search_path);
    Result<Done> result = prepare_solver(solver_path, root_.path(), release, environment, out_);
    out_.flush();
    return result;
  }
  Result<Done> prepare(const std::string& solver_path, bool release) {
    return prepare(solver_path, release, tools_.path() + ":/bin:/usr/bin");
  }

  std::string output() const { return read_file(root_ / "out.txt"); }
  bool cargo_ran() const { return std::filesystem::exists(root_ / "cargo-saw"); }

  // Members are initialised in this order, and it matters: out_fd_ opens a file inside root_,
  // buffer_ needs the descriptor and out_ needs the buffer.
  ScratchDir root_;
  ScratchDir tools_;
  int out_fd_;
  FdStreamBuf buffer_;
  std::ostream out_;
};

TEST_F(PrepareSolverTest, AnythingAtThePathWillDo) {
  cargo("exit 0");
  write_file(root_ / "target/release/dravon", "");
  std::filesystem::create_directories(root_ / "some/dir");
  std::filesystem::create_symlink(root_ / "target/release/dravon", root_ / "link");
  // Existence is all that is asked for: an empty file, a folder, the root itself and a link to a
  // file pass alike, and release then builds nothing.
  for (const std::string& path :
       {root_ / "target/release/dravon", root_ / "some/dir", root_ / "", root_ / "link"}) {
    for (const bool release : {false, true}) {
      SCOPED_TRACE(path + (release ? " --release" : ""));
      const Result<Done> solver = prepare(path, release);
      EXPECT_TRUE(solver.ok()) << solver.error();
    }
  }
  EXPECT_EQ(output(), "");
  EXPECT_FALSE(cargo_ran());
}

TEST_F(PrepareSolverTest, AMissingSolverWithoutReleaseIsAnError) {
  cargo("exit 0");
  // A link whose target is missing counts as missing, because the check follows it.
  std::filesystem::create_symlink(root_ / "nowhere", root_ / "dangling");
  // The literals are split after the hex escape, which would otherwise take in the b of "bin" as a
  // further digit.
  const std::pair<std::string, std::string> cases[] = {
      {root_ / "target/release/dravon", root_ / "target/release/dravon"},
      {root_ / "dangling", root_ / "dangling"},
      {"/nonexistent/\xFF"
       "bin",
       "/nonexistent/\xEF\xBF\xBD"
       "bin"},
  };
  for (const auto& [path, shown] : cases) {
    SCOPED_TRACE(path);
    const Result<Done> solver = prepare(path, false);
    ASSERT_FALSE(solver.ok());
    EXPECT_EQ(solver.error(),
              "Binary '" + shown + "' does not exist. Build it first or pass --release.");
  }
  EXPECT_EQ(output(), "");
  EXPECT_FALSE(cargo_ran());
}

TEST_F(PrepareSolverTest, ReleaseBuildsInTheProjectRootAfterAnnouncingIt) {
  cargo("echo built");
  // No second look: success whether or not the build made the file.
  const Result<Done> solver = prepare("/nonexistent/solver", true);
  ASSERT_TRUE(solver.ok()) << solver.error();
  // The build's own output went to the same standard output as ours, after our line.
  EXPECT_EQ(read_file(root_ / "cargo-saw"),
            root_.path() + "\nbuild --release\n[build] cargo build --release\n");
}

TEST_F(PrepareSolverTest, CargoIsSearchedForAlongTheGivenPath) {
  cargo("exit 0");
  std::filesystem::create_directories(root_ / "empty");
  write_file(root_ / "locked/cargo", "");  // found first, but not ours to run
  // The search has to get past a folder without cargo, an empty element, which stands for the
  // current directory, and a file that may not be executed. This PATH has no system folders, so
  // cat may not be found, but the redirection still creates cargo-saw and the tail still exits
  // with 0.
  const std::string search = root_ / "empty" + "::" + root_ / "locked" + ":" + tools_.path();
  ASSERT_TRUE(prepare("/nonexistent/solver", true, search).ok());
  EXPECT_TRUE(cargo_ran());
}

TEST_F(PrepareSolverTest, AFailingBuildIsAnError) {
  // An ordinary failure, another exit code and death by a signal, which leaves no exit code at
  // all, give the same message.
  for (const std::string tail : {"exit 1", "exit 101", "kill -9 $$"}) {
    SCOPED_TRACE(tail);
    cargo(tail);
    const Result<Done> solver = prepare(root_ / "target/release/dravon", true);
    ASSERT_FALSE(solver.ok());
    EXPECT_EQ(solver.error(), "cargo build --release failed");
  }
}

TEST_F(PrepareSolverTest, ABuildThatCannotStartIsAnError) {
  const std::string missing = root_ / "target/release/dravon";
  write_file(root_ / "locked/cargo", "");
  // root_ itself holds no cargo, so the search ends with error 2; in the other folder a cargo
  // exists without execute permission, which gives error 13.
  const std::pair<std::string, std::string> cases[] = {
      {root_.path(), "No such file or directory (os error 2)"},
      {root_ / "locked", "Permission denied (os error 13)"},
  };
  for (const auto& [search, reason] : cases) {
    SCOPED_TRACE(search);
    const Result<Done> solver = prepare(missing, true, search);
    ASSERT_FALSE(solver.ok());
    EXPECT_EQ(solver.error(), "failed to start cargo build --release: " + reason);
  }
  cargo("exit 0");
  const std::vector<std::string> environment =
      environment_with(process_environment(), "PATH", tools_.path());
  const Result<Done> solver =
      prepare_solver(missing, root_ / "missing-root", true, environment, out_);
  ASSERT_FALSE(solver.ok());
  EXPECT_EQ(solver.error(),
            "failed to start cargo build --release: No such file or directory (os error 2)");
  EXPECT_FALSE(cargo_ran());
}

}  // namespace
}  // namespace sorvik
