/*
 * Runs run_benchmark in-process against a scratch project root and checks its exit status and
 * output. A test first puts instance files, and where needed a shell script posing as the solver,
 * under the root; run() then passes the options to run_with(), which captures both streams in a
 * second scratch directory and returns them as an Outcome. The cases go from argument and
 * selection errors, which end before a solver starts, to whole benchmarks whose measured times are
 * masked before comparison. Status 0 stands for success, 1 for a benchmark with a failed run, 2
 * for an early stop or a broken output.
 */
#include "benchmark/driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "benchmark/options.h"
#include "scratch.h"

namespace sorvik {
namespace {

using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;
using test_support::write_script;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// A project root of its own for each test, and the benchmark run in-process against it with
// its output captured in files.
class BenchmarkTest : public ::testing::Test {
 protected:
  // Takes the options by value because the program name is put in front: run({"--jobs", "x"})
  // reaches run_with() as benchmark_sorvik --jobs x.
  Outcome run(std::vector<std::string> options) {
    options.insert(options.begin(), "benchmark_sorvik");
    return run_with(options, environment_);
  }

  Outcome run_with(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment) {
    // A test may run the benchmark several times over the same two files, so O_TRUNC is needed:
    // without it a shorter output would end in bytes of a longer earlier one. O_CLOEXEC keeps the
    // descriptors out of the solver processes.
    const int out = open((files_ / "out").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open((files_ / "err").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int status =
        run_benchmark(BenchmarkProcess{arguments, root_.path(), environment, out, err});
    close(out);
    close(err);
    return Outcome{status, read_file(files_ / "out"), read_file(files_ / "err")};
  }

  void instances(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      write_file(root_ / ("instances/" + name), "instance\n");
    }
  }

  // Puts a shell script where the benchmark looks for the release build of the solver. A test that
  // does not call this has no binary there, which is what the "does not exist" cases rely on.
  void solver(const std::string& body) { write_script(root_ / "target/release/dravon", body); }

  static std::string error_line(const std::string& message) { return "[error] " + message + "\n"; }

  ScratchDir root_;
  // Kept apart from root_, so that capturing still works after a test deletes the whole root, and
  // the captured files do not turn up in it.
  ScratchDir files_;
  // PATH lets the solver scripts find basename, env, grep, sort and touch. Tests append to the
  // list freely, since gtest builds a new fixture for each.
  std::vector<std::string> environment_ = {"PATH=/bin:/usr/bin"};
};

// ---------------------------------------------------------------------------------------------
// Before any run
// ---------------------------------------------------------------------------------------------

TEST_F(BenchmarkTest, HelpIsPrintedAloneNeedsNothingAndExitsZero) {
  std::filesystem::remove_all(root_.path());
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"./bench", "--help"},
        {"./bench", "-h"},
        {"./bench", "--release", "--jobs", "x2", "--bogus"}}) {
    // The third list has no help option but two faults. "x2" comes before --bogus and is the one
    // reported: the first bad argument from the left ends the parse.
    const bool help = arguments[1] != "--release";
    const Outcome outcome = run_with(arguments, environment_);
    if (help) {
      EXPECT_EQ(outcome.status, 0);
      EXPECT_EQ(outcome.out, help_text("./bench"));
      EXPECT_EQ(outcome.err, "");
    } else {
      EXPECT_EQ(outcome.status, 2);
      EXPECT_EQ(outcome.err, error_line("invalid --jobs 'x2'"));
    }
  }
}

TEST_F(BenchmarkTest, EveryEarlyStopIsOneErrorLineAndStatusTwo) {
  // Five files, three examples: bks_all.txt and notes.md are not offered as instances. Names are
  // shown in lower case and sorted by byte, so lc101 precedes lc1_8_1 because "0" (0x30) is below
  // "_" (0x5F).
  instances({"lc101.txt", "LC1_8_1.txt", "lr101.txt", "bks_all.txt", "notes.md"});
  const std::string examples = "Examples available: lc101, lc1_8_1, lr101";
  const std::string missing = "Binary '" + root_.path() +
                              "/target/release/dravon' does not exist. Build it first or pass "
                              "--release.";
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  const Case cases[] = {
      {{"--jobs", "x"}, "invalid --jobs 'x'"},
      {{"--jobs", "x", "--help"}, "invalid --jobs 'x'"},
      {{"LC1"}, "unknown argument 'LC1'. Use --help"},
      {{"--groups"}, "--groups requires at least one value"},
      {{"--time-limit"}, "missing value for --time-limit"},
      {{"--seed-mode", "random"}, "invalid --seed-mode 'random', expected offset|fixed"},
      {{"--jobs",
        "\xEF\xBF\xBD"
        "1"},
       "invalid --jobs '\xEF\xBF\xBD"
       "1'"},
      // Selection errors come before the solver is looked at: with --release it would say so.
      {{"--release", "--instances", "nosuch"}, "Cannot resolve instance 'nosuch'"},
      {{"--release", "--instances", "lc101", "nosuch", "x"}, "Cannot resolve instance 'nosuch'"},
      {{"--release", "--instances", "nosuch", "--groups", "foo"},
       "Cannot resolve instance 'nosuch'"},
      {{"--release", "--groups", "LC", "foo"},
       "Group/pattern 'foo' matched 0 instances. " + examples},
      {{"--release", "--groups", " LC2 "},
       "Group/pattern ' LC2 ' matched 0 instances. " + examples},
      {{"--release", "--groups", ""}, "Group/pattern '' matched 0 instances. " + examples},
      {{"--release", "--groups", "bks_all"},
       "Group/pattern 'bks_all' matched 0 instances. " + examples},
      // A selection goes on to the solver.
      {{}, missing},
      {{"--groups", "lc1"}, missing},
      {{"--instances", "bks_all", "sub/../lr101.txt"}, missing},
      {{"--groups", "*_8_*", "ALL_BKS"}, missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    const Outcome outcome = run(c.options);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, error_line(c.message));
  }
}

TEST_F(BenchmarkTest, AnUnusableEnvironmentValueStopsBeforeTheInstances) {
  // No instance directory at all: the settings are checked first.
  environment_.push_back("SORVIK_KILL_AFTER=soon");
  const Outcome outcome = run({});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            error_line("invalid SORVIK_KILL_AFTER value 'soon': expected a whole number of "
                       "seconds greater than 0"));
}

TEST_F(BenchmarkTest, DiscoveryErrorsNameThePath) {
  const std::string directory = root_ / "instances";
  write_file(directory + "/lc\xFF.txt", "");
  EXPECT_EQ(run({"--groups", "ALL"}).err,
            error_line("invalid UTF-8 file name: " + directory + "/lc\xEF\xBF\xBD.txt"));
  std::filesystem::remove_all(directory);
  const std::string gone =
      error_line("failed to read " + directory + ": No such file or directory (os error 2)");
  EXPECT_EQ(run({}).err, gone);
  EXPECT_EQ(run({"--instances", "lc101"}).err, gone);
}

TEST_F(BenchmarkTest, NothingToRunNeedsNoSolver) {
  // The directory has to exist: an absent one would give the read error instead of an empty
  // selection.
  std::filesystem::create_directories(root_ / "instances");
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, {"--release"}, {"--bin", "/nonexistent/solver"}}) {
    // Neither --release nor a --bin path that does not exist changes the message, since the empty
    // selection is reported before the solver is looked at.
    const Outcome outcome = run(options);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, error_line("No instances selected"));
  }
}

// Every file below `top` with its content: what a benchmark must leave as it found it.
std::map<std::string, std::string> snapshot(const std::string& top) {
  // A map sorted by path makes two snapshots comparable whatever order the directory lists its
  // entries in. Directories get an entry too, so a new empty one would show as a difference.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
    files[entry.path().string()] =
        entry.is_regular_file() ? read_file(entry.path().string()) : std::string("<dir>");
  }
  return files;
}

TEST_F(BenchmarkTest, TheInstanceDirectoryIsNeverWritten) {
  instances({"lc101.txt", "bks_all.txt", "sub/lc999.txt"});
  solver("echo Vehicles: 1; echo Distance: 2\n");
  const auto before = snapshot(root_ / "instances");
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{},
        {"--groups", "ALL"},
        {"--instances", "sub/lc999.txt", "lc101", "bks_all"},
        {"--instances", "nosuch"},
        {"--groups", "foo"}}) {
    run(options);
  }
  EXPECT_EQ(snapshot(root_ / "instances"), before);
}

TEST_F(BenchmarkTest, AnUnreadableBksFileRunsNothing) {
  instances({"lc101.txt"});
  // operator/ binds tighter than +, so the path is built first and then joined to the command. The
  // file "ran" appears if the solver is started even once.
  solver("touch " + root_ / "ran" + "\n");
  write_file(root_ / "instances/bks_all.txt", "lc101 10 828.94\n\xFF\n");
  const Outcome outcome = run({});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, error_line("failed to read BKS file " + root_.path() +
                                    "/instances/bks_all.txt: stream did not contain valid UTF-8"));
  EXPECT_FALSE(std::filesystem::exists(root_ / "ran"));
}

// ---------------------------------------------------------------------------------------------
// Whole benchmarks
// ---------------------------------------------------------------------------------------------

// Replaces every measured time by T, keeping table cells at their width.
std::string mask_timings(std::string text) {
  // The decimal point in the pattern matters: "time_limit=5s" also contains "t=5s" and has to stay
  // as it is. "dist=828.94" stays too, because no "s" follows its first decimal.
  text = std::regex_replace(text, std::regex(R"(t=\d+\.\ds)"), "t=T");
  text = std::regex_replace(text, std::regex(R"((avg|median|max)=\d+\.\ds)"), "$1=T");
  text = std::regex_replace(text, std::regex(R"(avg_inner/s=[\d.]+)"), "avg_inner/s=T");
  // Finds the third cell of a row, the Time(s) column. "T" and two spaces take the three
  // characters of a time such as 0.1, and $2 puts the old padding back, so the columns still line
  // up with the header.
  text =
      std::regex_replace(text, std::regex(R"((\n[^|\n]+\| [^|\n]+\| )\d+\.\d( +)\|)"), "$1T  $2|");
  return text;
}

// Chooses its answer by the base name of $1, the instance path. lr101 puts its GES_TOTAL on
// standard error, x101 ends without a newline and has no search line, and LC1_2_1 prints a full
// result but exits with 3.
constexpr const char* kMixedSolver = R"sh(case "$(basename "$1")" in
  lc101.txt)
    printf 'Vehicles: 10\nDistance: 828.94\nSearch: 100 iterations in 1.0 s\n'
    printf 'GES_TOTAL: runs=4, inner_iters=1000\n' ;;
  lr101.txt)
    printf 'Vehicles: 18\nDistance: 1700.5\nSearch: 300 iterations in 1.0 s\n'
    echo 'GES_TOTAL: runs=2' >&2 ;;
  x101.txt)
    printf 'Vehicles: 5\nDistance: 100' ;;
  LC1_2_1.txt)
    printf 'Vehicles: 20\nDistance: 2704.57\n50 iterations in 2 s\nGES_TOTAL: inner_iters=500\n'
    exit 3 ;;
esac
)sh";

class MixedBenchmarkTest : public BenchmarkTest {
 protected:
  void SetUp() override {
    instances({"lc101.txt", "lr101.txt", "x101.txt", "LC1_2_1.txt"});
    write_file(root_ / "instances/bks_all.txt",
               "Instance Vehicles Distance\nlc101 10 828.94\nlr101 19 1650.7992\n"
               "LC1_2_1 20 2704.57\n");
    solver(kMixedSolver);
  }
};

TEST_F(MixedBenchmarkTest, WholeOutput) {
  const Outcome outcome = run({"--time-limit", "5", "--jobs", "1"});
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 1);
  // The numbers follow from kMixedSolver. LC1_2_1 failed, so its BKS record and its 500 inner
  // iterations are left out. avg_runs is (4 + 2) / 2 = 3.0, and 5.0 is 1000 over the mean of 100
  // and 300 iterations. lr101 counts as BETTER despite +3.01% distance because it uses one vehicle
  // fewer. avg_dVeh is (0 - 1) / 2 = -0.50; avg_dDist halves the unrounded 3.0107%, which gives
  // 1.51.
  EXPECT_EQ(
      mask_timings(outcome.out),
      "Using BKS file: " + root_.path() + "/instances/bks_all.txt (records=3)\n" +
          R"out(Running 4 instances with jobs=1, time_limit=5s, base_seed=42, seed_mode=offset, initial_method=legacy, GES_THREADS=1
[  1/4] lc101           ok   veh=10 dist=828.94 ges_inner=1000 t=T
[  2/4] LC1_2_1         fail veh=20 dist=2704.57 ges_inner=500 t=T
[  3/4] lr101           ok   veh=18 dist=1700.50 ges_inner=- t=T
[  4/4] x101            ok   veh=5 dist=100.00 ges_inner=- t=T

Instance | Group | Time(s) | Veh | Dist    | BKS(V/D)   | dVeh | dDist% | Status
---------+-------+---------+-----+---------+------------+------+--------+-------
lc101    | LC    | T       | 10  | 828.94  | 10/828.94  | +0   | +0.00% | EQUAL 
LC1_2_1  | LC1   | T       | 20  | 2704.57 | -          | -    | -      | FAILED
lr101    | LR    | T       | 18  | 1700.50 | 19/1650.80 | -1   | +3.01% | BETTER
x101     | X     | T       | 5   | 100.00  | -          | -    | -      | NO_BKS

Summary: total=4, better=1, equal=1, worse=0, no_bks=1, failed=1
Runtime: avg=T, median=T, max=T
GES iters: avg_inner=1000, avg_runs=3.0, avg_inner/s=T, avg_inner/main_iter=5.0

Overall BKS aggregate: compared=2, avg_dVeh=-0.50, avg_dDist=+1.51%

Failures:
  - LC1_2_1: solver exited with code 3
)out");
}

TEST_F(MixedBenchmarkTest, AllRunsSuccessfulExitZeroWithoutFailureBlock) {
  const Outcome outcome = run({"--instances", "lc101", "x101", "--jobs", "2"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.out.find("Summary: total=2, better=0, equal=1, worse=0, no_bks=1, failed=0\n"),
            std::string::npos);
  EXPECT_EQ(outcome.out.find("Failures:"), std::string::npos);
}

TEST_F(MixedBenchmarkTest, AMissingBksFileComparesNothing) {
  std::filesystem::remove(root_ / "instances/bks_all.txt");
  // lc1* takes in lc101 and LC1_2_1. The first counts as no_bks, where it is EQUAL with the file
  // present; the second still fails and makes the status 1.
  const Outcome outcome = run({"--groups", "lc1*", "--jobs", "2"});
  EXPECT_EQ(outcome.status, 1);
  // rfind with position 0 matches at the start or not at all, so this checks a prefix. An absent
  // file reads as zero records, not as an error.
  EXPECT_EQ(outcome.out.rfind(
                "Using BKS file: " + root_.path() + "/instances/bks_all.txt (records=0)\n", 0),
            0u);
  EXPECT_NE(outcome.out.find("Summary: total=2, better=0, equal=0, worse=0, no_bks=1, failed=1\n"),
            std::string::npos);
  EXPECT_EQ(outcome.out.find("Overall BKS aggregate"), std::string::npos);
}

TEST_F(BenchmarkTest, TheAnnouncementCountsTheWorkersUsed) {
  struct Case {
    int instances;
    const char* jobs;
    const char* shown;
  };
  // Four workers are used as asked, eight are cut to the three instances there are, and zero is
  // raised to one.
  const Case cases[] = {{12, "4", "jobs=4"}, {3, "8", "jobs=3"}, {5, "0", "jobs=1"}};
  solver("echo Vehicles: 1; echo Distance: 2\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jobs);
    std::filesystem::remove_all(root_ / "instances");
    for (int i = 0; i < c.instances; ++i) {
      instances({"i" + std::to_string(100 + i) + ".txt"});
    }
    const Outcome outcome = run({"--jobs", c.jobs});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.out.find("Running " + std::to_string(c.instances) + " instances with " +
                               c.shown + ", "),
              std::string::npos)
        << outcome.out;
  }
}

TEST_F(BenchmarkTest, SolversSeeTheGivenEnvironmentWithOneThread) {
  instances({"lc101.txt"});
  solver("env | grep -E '^(GES_THREADS|ONLY_HERE)=' | sort > " + root_ / "seen" +
         "\necho Vehicles: 1; echo Distance: 2\n");
  // Set to 8 here and expected as 1 in the solver: the benchmark overrides the caller's value,
  // while ONLY_HERE passes through unchanged.
  environment_.push_back("GES_THREADS=8");
  environment_.push_back("ONLY_HERE=yes");
  EXPECT_EQ(run({}).status, 0);
  EXPECT_EQ(read_file(root_ / "seen"), "GES_THREADS=1\nONLY_HERE=yes\n");
}

TEST_F(BenchmarkTest, ABrokenOutputStopsTheRunsAndIsReported) {
  // As the program does: a vanished reader must be an error we report, not a signal.
  signal(SIGPIPE, SIG_IGN);
  instances({"lc101.txt", "lc102.txt", "lc103.txt"});
  solver("echo \"$1\" >> " + root_ / "started" + "\necho Vehicles: 1; echo Distance: 2\n");
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  // With the read end closed before the run, the first write to the pipe fails with EPIPE, error
  // 32.
  close(ends[0]);
  const int err = open((files_ / "err").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // Called directly because run_with() sends standard output to a file, which has no reader to
  // lose.
  const int status = run_benchmark(BenchmarkProcess{
      {"benchmark_sorvik", "--jobs", "1"}, root_.path(), environment_, ends[1], err});
  close(ends[1]);
  close(err);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(read_file(files_ / "err"),
            error_line("failed to write to standard output: Broken pipe (os error 32)"));
  // Even the first line failed: nothing ran.
  EXPECT_FALSE(std::filesystem::exists(root_ / "started"));
}

}  // namespace
}  // namespace sorvik
