/*
 * Runs real child processes through run_solver and checks what the RunResult says about their
 * output, ending and resource use. The fixture writes a shell script into a scratch directory and
 * returns settings that run it there; scripts leave what they saw in files of that directory,
 * which the test reads once the run is over. Optional settings such as pinning, process groups,
 * the watchdog and verification are switched on by the tests that need them. Several scripts read
 * /proc, so the tests need Linux.
 */
#include "benchmark/solver_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "benchmark/pinning.h"
#include "platform/cpus.h"
#include "platform/process_groups.h"
#include "scratch.h"

namespace sorvik {
namespace {

using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;
using test_support::write_script;

class RunSolverTest : public ::testing::Test {
 protected:
  // A stand-in solver with the given shell body, and settings that run it in the scratch root.
  SolverSettings solver(const std::string& body) {
    // The path is the same for each call, so a later call puts a new body where settings from an
    // earlier call still point. Take settings and run them before asking for the next script.
    write_script(root_ / "solver.sh", body);
    return settings(root_ / "solver.sh");
  }
  SolverSettings settings(const std::string& solver_path) const {
    // Filled by position. The 300 and "legacy" reach the solver as arguments, as the first test
    // shows. The environment is worked out at this moment, so a test has to extend environment_
    // before it calls solver() or settings().
    return SolverSettings{solver_path, 300, "legacy", root_.path(),
                          solver_environment(environment_)};
  }

  ScratchDir root_;
  // What the harness was started with.
  std::vector<std::string> environment_ = {"PATH=/bin:/usr/bin"};
};

TEST_F(RunSolverTest, ChildSeesItsArgumentsDirectoryEnvironmentAndNoInput) {
  // A value the harness inherited must not reach the solver: the script is expected to see 1 and
  // not 7.
  environment_.push_back("GES_THREADS=7");
  // Writes one fact per line: the script's path and arguments, the physical working directory, the
  // variable, and what descriptor 0 points to. The two values at the end only let the run count as
  // a success.
  const SolverSettings settings = solver(
      "printf '%s\\n' \"$0\" \"$@\" > seen\n"
      "pwd -P >> seen\n"
      "echo \"GES_THREADS=$GES_THREADS\" >> seen\n"
      "readlink /proc/$$/fd/0 >> seen\n"
      "echo Vehicles: 3; echo Distance: 4.5\n");
  const RunResult run = run_solver(SolverJob{"instances/LC1_8_1.txt", 0}, settings);
  EXPECT_EQ(run.error, std::nullopt);
  EXPECT_EQ(run.name, "LC1_8_1");
  // The arguments are instance, the 300 from the settings, seed and "legacy", in that order. Since
  // pwd -P resolves symbolic links, the comparison needs a scratch path that contains none.
  EXPECT_EQ(read_file(root_ / "seen"), settings.solver_path +
                                           "\ninstances/LC1_8_1.txt\n300\n0\nlegacy\n" +
                                           root_.path() + "\nGES_THREADS=1\n/dev/null\n");
}

TEST_F(RunSolverTest, GesThreadsIsAddedWhenAbsent) {
  environment_.push_back("SORVIK_TEST_INHERITED=yes");
  // The sort makes the file independent of the order of the environment. The inherited variable
  // shows that GES_THREADS is added to what was there rather than replacing it.
  const SolverSettings settings =
      solver("env | grep -E '^(GES_THREADS|SORVIK_TEST_INHERITED)=' | sort > seen\n");
  // The script prints no vehicles or distance, and the result is ignored on purpose; only the file
  // counts. The seed is the largest 64-bit value.
  run_solver(SolverJob{"x.txt", 18446744073709551615ULL}, settings);
  EXPECT_EQ(read_file(root_ / "seen"), "GES_THREADS=1\nSORVIK_TEST_INHERITED=yes\n");
}

// The exit status is judged before the output: with a non-zero code the error names the code, and
// the complaint about missing values appears only after exit 0. Values that were printed are
// reported either way. Death by a signal gives -1, which stays distinct from a solver that exits
// with 255.
TEST_F(RunSolverTest, JudgesHowTheRunEnded) {
  struct Case {
    const char* body;
    std::optional<std::string> error;
    std::optional<std::int32_t> vehicles;
    std::optional<double> distance;
    std::optional<int> exit_code;
  };
  // In the printf case with \000, the first Distance does not open its line and the second ends in
  // a NUL, so neither gives a distance. The vehicles on the line before are still read.
  const Case cases[] = {
      {"echo Vehicles: 10; echo Distance: 828.94; echo 'GES_TOTAL: inner_iters=5'", std::nullopt,
       10, 828.94, 0},
      {"echo Vehicles: 10; echo Distance: 828.94; exit 3", "solver exited with code 3", 10, 828.94,
       3},
      {"echo Vehicles: 10; echo Distance: 828.94; exit 255", "solver exited with code 255", 10,
       828.94, 255},
      {"echo Vehicles: 10; kill -9 $$", "solver exited with code -1", 10, std::nullopt, -1},
      {"echo Vehicles: 10 >&2; echo Distance: 1.5 >&2", std::nullopt, 10, 1.5, 0},
      {"echo Vehicles: 10", "failed to parse Vehicles/Distance from solver output", 10,
       std::nullopt, 0},
      {"exit 0", "failed to parse Vehicles/Distance from solver output", std::nullopt, std::nullopt,
       0},
      // Output of any bytes is read, not trusted: NUL, invalid UTF-8, no final line break.
      {"printf 'Vehicles: 2\\n\\000\\377\\376 Distance: 1\\nDistance: 3\\000'",
       "failed to parse Vehicles/Distance from solver output", 2, std::nullopt, 0},
      {"printf '\\377\\nVehicles: 2\\r\\nDistance: 3'", std::nullopt, 2, 3.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const RunResult run = run_solver(SolverJob{"lc101.txt", 1}, solver(std::string(c.body) + "\n"));
    EXPECT_EQ(run.error, c.error);
    EXPECT_EQ(run.vehicles, c.vehicles);
    EXPECT_EQ(run.distance, c.distance);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.name, "lc101");
    EXPECT_GE(run.runtime_s, 0.0);
  }
}

TEST_F(RunSolverTest, AFailedRunKeepsTheEndOfItsStandardError) {
  // The ending of the long case fills the kept tail exactly.
  const std::string end_text = std::string(2045, 'y') + "END";
  struct Case {
    const char* label;
    std::string body;
    std::optional<std::string> tail;
  };
  // Failure decides whether there is a tail at all: a successful run has none, and a silent failed
  // one has an empty string. In the last case 4 + 2 + 2047 bytes are written, so the last 2048
  // begin with \251, the second half of a two-byte character. That byte is dropped and 2047 spaces
  // remain.
  const Case cases[] = {
      {"success keeps nothing", "echo oops >&2; echo Vehicles: 1; echo Distance: 2", std::nullopt},
      {"short stderr whole", "printf 'first\nsecond' >&2; exit 4", "first\nsecond"},
      {"no stderr", "exit 4", ""},
      {"only stdout counts nowhere", "echo loud; exit 4", ""},
      {"long stderr cut to its end",
       "i=0; while [ $i -lt 300 ]; do printf 'xxxxxxxxxx' >&2; i=$((i+1)); done; printf '" +
           end_text + "' >&2; exit 4",
       end_text},
      {"a cut inside a character drops its rest",
       "printf 'xxxx\303\251' >&2; printf '%2047s' '' >&2; exit 4", std::string(2047, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const RunResult run = run_solver(SolverJob{"lc101.txt", 1}, solver(c.body + "\n"));
    EXPECT_EQ(run.stderr_tail, c.tail);
  }
  // With no process there is neither an exit code nor a standard error to keep, so both are absent
  // rather than zero and empty.
  const RunResult not_started = run_solver(SolverJob{"lc101.txt", 1}, settings(root_ / "none"));
  EXPECT_EQ(not_started.stderr_tail, std::nullopt);
  EXPECT_EQ(not_started.exit_code, std::nullopt);
}

// A closed gate is not a failed run: the call returns no result at all, and the script leaves no
// trace. The gate is asked exactly once in both cases.
TEST_F(RunSolverTest, StartsTheSolverOnlyWhenItsGateSaysSo) {
  const SolverSettings settings = solver("touch ran; echo Vehicles: 1; echo Distance: 2\n");
  for (const bool open : {true, false}) {
    SCOPED_TRACE(open);
    // The open round leaves its marker behind, and the closed round would find it and take it for
    // a started solver. Removing a file that does not exist is no error.
    std::filesystem::remove(root_ / "ran");
    int asked = 0;
    const std::optional<RunResult> run = run_solver_gated(SolverJob{"a.txt", 1}, settings, [&] {
      ++asked;
      return open;
    });
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(run.has_value(), open);
    EXPECT_EQ(std::filesystem::exists(root_ / "ran"), open);
    if (run) {
      EXPECT_EQ(run->error, std::nullopt);
      EXPECT_EQ(run->vehicles, 1);
    }
  }
}

// The counters are collected from both streams of one run: the GES_TOTAL line arrives on standard
// error, the iterations on standard output.
TEST_F(RunSolverTest, ReadsAllCounters) {
  const RunResult run = run_solver(
      SolverJob{"a.txt", 1},
      solver(
          "echo 'Vehicles: 4'; echo 'Distance: 5'; echo 'GES_TOTAL: runs=2, inner_iters=300' >&2;"
          "echo 'done: 77 iterations in 1.0s'\n"));
  EXPECT_EQ(run.main_iters, 77u);
  EXPECT_EQ(run.ges_runs, 2u);
  EXPECT_EQ(run.ges_inner_iters, 300u);
}

TEST_F(RunSolverTest, ASolverThatCannotStartIsAFailedRunWithTheSystemsReason) {
  write_file(root_ / "not-executable", "#!/bin/sh\necho Vehicles: 1\n");
  struct Case {
    SolverSettings settings;
    std::string error;
  };
  // The program itself is fine here; only the directory it should start in does not exist. The
  // reason reported is the same as for a missing program.
  SolverSettings missing_root = settings("/bin/true");
  missing_root.project_root = root_ / "missing";
  // A directory is refused with "Permission denied" like a file without its execute bit, even
  // though its own execute bits are set. The job's name is filled in for these runs as well.
  const Case cases[] = {
      {settings(root_ / "missing-solver"),
       "failed to start solver: No such file or directory (os error 2)"},
      {settings(root_ / "not-executable"),
       "failed to start solver: Permission denied (os error 13)"},
      {settings(root_.path()), "failed to start solver: Permission denied (os error 13)"},
      {missing_root, "failed to start solver: No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings.solver_path);
    const RunResult run = run_solver(SolverJob{"dir/lr101.txt", 1}, c.settings);
    EXPECT_EQ(run.error, c.error);
    EXPECT_EQ(run.name, "lr101");
    EXPECT_EQ(run.vehicles, std::nullopt);
    EXPECT_EQ(run.distance, std::nullopt);
    EXPECT_EQ(run.main_iters, std::nullopt);
    EXPECT_EQ(run.ges_runs, std::nullopt);
    EXPECT_EQ(run.ges_inner_iters, std::nullopt);
    EXPECT_GE(run.runtime_s, 0.0);
    // Nothing ran that the kernel could have measured.
    EXPECT_EQ(run.cpu_user_s, std::nullopt);
    EXPECT_EQ(run.cpu_system_s, std::nullopt);
    EXPECT_EQ(run.max_rss_kib, std::nullopt);
    EXPECT_EQ(run.cpu, std::nullopt);
  }
}

// The figures come from the kernel, also for a run that fails: a failed solver used its CPU.
TEST_F(RunSolverTest, MeasuresWhatTheSolverAndWhatItWaitedForUsed) {
  // The second ending fails the run, and the figures must be there just the same.
  for (const char* end : {"echo Vehicles: 3; echo Distance: 4.5", "exit 4"}) {
    SCOPED_TRACE(end);
    // Python spins until its own CPU time reaches 0.3 s, so the lower bound holds however busy the
    // machine is. The shell started it and waited for it, which means the time shows up only if
    // waited-for children are counted. The upper bound leaves 0.2 s for start-up and for the
    // shell.
    const SolverSettings settings =
        solver(std::string("python3 -c 'import time\nwhile time.process_time() < 0.3: pass'\n") +
               end + "\n");
    const RunResult run = run_solver(SolverJob{"x.txt", 0}, settings);
    ASSERT_TRUE(run.cpu_user_s && run.cpu_system_s && run.max_rss_kib);
    EXPECT_GE(*run.cpu_user_s + *run.cpu_system_s, 0.3);
    EXPECT_LE(*run.cpu_user_s + *run.cpu_system_s, 0.5);
    // Python's own pages, at the least.
    EXPECT_GE(*run.max_rss_kib, 1024u);
    EXPECT_EQ(run.cpu, std::nullopt);
  }
}

TEST_F(RunSolverTest, APinnedSolverRunsOnTheCpuItsRunHoldsAlone) {
  // The CPU is chosen from those this thread may use, because a fixed number such as 0 might not
  // be among them.
  const std::vector<unsigned> allowed = thread_cpus().value();
  // The kernel writes a single CPU as a bare number and several as a list or range such as 0-7, so
  // equality with one number below proves that the solver was held to that CPU.
  SolverSettings settings = solver(
      "sed -n 's/^Cpus_allowed_list:\t//p' /proc/self/status > seen\n"
      "echo Vehicles: 3; echo Distance: 4.5\n");
  CpuLeases leases({allowed.back()});
  // The settings only point to the leases, so leases must outlive the runs that use them.
  settings.pinned_cpus = &leases;
  const RunResult run = run_solver(SolverJob{"x.txt", 0}, settings);
  EXPECT_EQ(run.error, std::nullopt);
  EXPECT_EQ(run.cpu, allowed.back());
  EXPECT_EQ(read_file(root_ / "seen"), std::to_string(allowed.back()) + "\n");
  // Given back once the solver was reaped; and while another run holds it, none is left.
  EXPECT_EQ(leases.take(), allowed.back());
  const RunResult starved = run_solver(SolverJob{"x.txt", 0}, settings);
  EXPECT_EQ(starved.error, "internal error: no CPU left to pin the solver to");
  EXPECT_EQ(starved.cpu, std::nullopt);
}

TEST_F(RunSolverTest, BothStreamsAreDrainedAtOnce) {
  // A harness that read one pipe to its end before the other would block for ever here: the
  // child alternates between the streams, a megabyte at a time, 64 MiB each.
  alarm(120);
  // Since head cuts the last log line in the middle, the lone echo ends it. Without that,
  // "Vehicles: 12" would continue the cut line and not be read as a keyword at the start of one.
  const RunResult run =
      run_solver(SolverJob{"big.txt", 1},
                 solver("i=0\n"
                        "while [ $i -lt 64 ]; do\n"
                        "  yes 'log line of the solver, nothing to read here' | head -c 1048576\n"
                        "  yes 'and its standard error, nothing either' | head -c 1048576 >&2\n"
                        "  i=$((i+1))\n"
                        "done\n"
                        "echo; echo Vehicles: 12; echo Distance: 99.5\n"));
  // Cancels the alarm; left pending, it would end the test program during some later test.
  alarm(0);
  EXPECT_EQ(run.error, std::nullopt);
  EXPECT_EQ(run.vehicles, 12);
  EXPECT_EQ(run.distance, 99.5);
}

TEST_F(RunSolverTest, ARunEndsWithTheSolverWhicheverWayItsExitIsWatched) {
  // The helper keeps both pipes open for 30 s after the solver has gone; the watchdog case
  // must be stopped by SIGTERM, one second in.
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::uint64_t> kill_after_s;
    std::optional<std::string> error;
    double at_least_s;
    double under_s;
  };
  // The last body uses exec, so sleep takes the place of the shell and is itself the process the
  // watchdog has to stop. The error then names the watchdog and its limit instead of exit code -1,
  // and what was printed before the stop is still reported.
  const Case cases[] = {
      {"plain", "echo 'Vehicles: 3'; echo 'Distance: 4'\n", std::nullopt, std::nullopt, 0.0, 2.0},
      {"helper holds the pipes",
       "sleep 30 & echo $! > helper; echo 'Vehicles: 3'; echo 'Distance: 4'\n", std::nullopt,
       std::nullopt, 0.0, 2.0},
      {"stopped by the watchdog", "echo 'Vehicles: 3'; echo 'Distance: 4'; exec sleep 1000\n", 1,
       "solver killed after 1 s (SORVIK_KILL_AFTER)", 1.0, 6.0},
  };
  // The same cases run once with the pidfd and once with the fallback, and both must meet the same
  // time limits.
  for (const bool pidfd : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (pidfd ? ", pidfd" : ", fallback"));
      SolverSettings settings = solver(c.body);
      settings.watch_exit_by_pidfd = pidfd;
      settings.kill_after_s = c.kill_after_s;
      const RunResult run = run_solver(SolverJob{"a.txt", 1}, settings);
      EXPECT_EQ(run.error, c.error);
      EXPECT_EQ(run.vehicles, 3);
      EXPECT_EQ(run.distance, 4.0);
      EXPECT_GE(run.runtime_s, c.at_least_s);
      EXPECT_LT(run.runtime_s, c.under_s);
      // Only the helper case leaves this file. Its sleep outlives the run and is ended here, and
      // the file goes too, or the next case would send a signal to a process number that is no
      // longer its own.
      if (std::filesystem::exists(root_ / "helper")) {
        kill(std::stoi(read_file(root_ / "helper")), SIGKILL);
        std::filesystem::remove(root_ / "helper");
      }
    }
  }
}

TEST_F(RunSolverTest, TheSolversGroupIsRecordedOnlyWhileItIsUnreaped) {
  // The solver sees its own group and that it leads it, and by the time the run is over the
  // group is forgotten again.
  ProcessGroups groups;
  // Field 5 of /proc/PID/stat is the process group. Cutting at spaces finds it because the second
  // field, the script's name, has no space in it. A leader's group equals its process number.
  SolverSettings settings = solver(
      "echo \"$$ $(cut -d' ' -f5 /proc/$$/stat)\" > group\necho 'Vehicles: 1'; echo 'Distance: "
      "1'\n");
  // Held by pointer, like the CPU leases; the test looks into the same object after the run to see
  // that the entry is gone.
  settings.process_groups = &groups;
  const RunResult run = run_solver(SolverJob{"a.txt", 1}, settings);
  EXPECT_EQ(run.error, std::nullopt);
  std::istringstream seen(read_file(root_ / "group"));
  pid_t pid = 0;
  pid_t group = 0;
  seen >> pid >> group;
  EXPECT_EQ(group, pid);
  EXPECT_TRUE(groups.empty());
}

// The instance of tests/benchmark/solution_check_test.cpp: routes "1 2" and "3 4", 40 long.
constexpr const char* kTinyInstance =
    "3 10 1\n0 0 0 0 0 100 0 0 0\n1 3 4 5 0 50 2 0 2\n2 6 8 -5 0 60 2 1 0\n"
    "3 0 4 7 0 100 1 0 4\n4 0 10 -7 20 30 1 3 0\n";

TEST_F(RunSolverTest, WithVerifyTheSolutionIsCheckedAgainstItsInstance) {
  // Written below the scratch root, while the job names it relative to that root, so the check has
  // to look for the instance from the project root as the solver would.
  write_file(root_ / "instances/tiny.txt", kTinyInstance);
  const std::string routes = "echo 'Route 1: 1 2'; echo 'Route 2: 3 4'";
  struct Case {
    const char* label;
    std::string body;
    std::string instance;
    std::optional<std::string> check;
    std::optional<std::string> error;
  };
  // The check text goes into the result as it is, and a check that does not say "ok" is repeated
  // in the error behind "solution check failed: ". An instance that cannot be read therefore fails
  // the run too. A solver that already failed is not checked, so exit code 3 stays the error
  // despite the wrong distance.
  const Case cases[] = {
      {"a correct solution", "echo Vehicles: 2; echo Distance: 40.00; " + routes,
       "instances/tiny.txt", "ok", std::nullopt},
      {"the routes on standard error", "echo Vehicles: 2; echo Distance: 40; (" + routes + ") >&2",
       "instances/tiny.txt", "ok", std::nullopt},
      {"a wrong distance", "echo Vehicles: 2; echo Distance: 41.5; " + routes, "instances/tiny.txt",
       "distance printed 41.5, recomputed 40.00",
       "solution check failed: distance printed 41.5, recomputed 40.00"},
      {"an instance that cannot be read", "echo Vehicles: 2; echo Distance: 40; " + routes,
       "instances/none.txt",
       "cannot read instance instances/none.txt: No such file or directory (os error 2)",
       "solution check failed: cannot read instance instances/none.txt: No such file or directory "
       "(os error 2)"},
      {"a run that failed keeps its own error", "echo Vehicles: 2; echo Distance: 41.5; exit 3",
       "instances/tiny.txt", std::nullopt, "solver exited with code 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SolverSettings settings = solver(c.body + "\n");
    settings.verify = true;
    const RunResult run = run_solver(SolverJob{c.instance, 1}, settings);
    EXPECT_EQ(run.check, c.check);
    EXPECT_EQ(run.error, c.error);
    // The routes accompany a check whatever its outcome, even when the instance could not be read;
    // without a check there are none.
    if (c.check) {
      EXPECT_EQ(run.routes, (Routes{{1, 2}, {3, 4}}));
    } else {
      EXPECT_EQ(run.routes, std::nullopt);
    }
    if (c.check == "ok") {
      EXPECT_EQ(run.checked_distance, 40.0);
    }
    // A run that fails its check is a failure like any other, its standard error kept.
    EXPECT_EQ(run.stderr_tail.has_value(), run.error.has_value());
  }
  // Without SORVIK_VERIFY nothing is checked, not even a solution that would fail.
  const RunResult unchecked = run_solver(SolverJob{"instances/tiny.txt", 1},
                                         solver("echo Vehicles: 2; echo Distance: 41.5\n"));
  // The printed distance is the wrong one from above and no routes are given, yet the run
  // succeeds.
  EXPECT_EQ(unchecked.error, std::nullopt);
  EXPECT_EQ(unchecked.check, std::nullopt);
  EXPECT_EQ(unchecked.routes, std::nullopt);
}

TEST_F(RunSolverTest, TheTrajectoryHasEveryImprovementInTimeOrder) {
  // All three pairs improve, first by fewer vehicles and then by a shorter distance, so none is
  // dropped. The iterations line at the end adds no point.
  const RunResult run =
      run_solver(SolverJob{"a.txt", 1},
                 solver("echo Vehicles: 3; echo Distance: 60; echo Vehicles: 2; echo Distance: 50\n"
                        "echo Vehicles: 2; echo Distance: 40; echo Search: 5 iterations in 1 s\n"));
  ASSERT_EQ(run.trajectory.size(), 3u);
  const std::pair<std::int32_t, double> pairs[] = {{3, 60.0}, {2, 50.0}, {2, 40.0}};
  double before = 0.0;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(run.trajectory[i].vehicles, pairs[i].first);
    EXPECT_EQ(run.trajectory[i].distance, pairs[i].second);
    // Equal times are allowed, since lines that arrive in one read can share their time; only
    // going backwards is wrong.
    EXPECT_GE(run.trajectory[i].t, before);
    before = run.trajectory[i].t;
  }
}

}  // namespace
}  // namespace sorvik
