#include "benchmark/worker_pool.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/process_groups.h"
#include "scratch.h"

namespace sorvik {
namespace {

using test_support::ScratchDir;
using test_support::write_script;

// A flag that threads wait for: the tests' way of ordering events without sleeping.
class Gate {
 public:
  void open() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// A stand-in for running one job: once the gate lets it start, it records what it was given and
// answers with a record made by `answer`. Called from several worker threads at once.
class FakeRuns {
 public:
  explicit FakeRuns(std::function<RunResult(const SolverJob&)> answer = nullptr)
      : answer_(std::move(answer)) {}

  PoolHooks hooks() {
    PoolHooks hooks;
    hooks.run_job = [this](const SolverJob& job, const SolverSettings& settings,
                           const StartGate& may_start) -> std::optional<RunResult> {
      if (!may_start()) {
        return std::nullopt;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        seeds_[job.instance_path] = job.seed;
        settings_ = settings;
      }
      if (answer_) {
        return answer_(job);
      }
      RunResult run;
      run.name = job.instance_path;
      run.vehicles = 1;
      run.distance = 2.0;
      return run;
    };
    hooks.start_thread = [this](std::function<void()> body) {
      ++threads_started_;
      return std::thread(std::move(body));
    };
    return hooks;
  }

  std::map<std::string, std::uint64_t> seeds() const { return seeds_; }
  const SolverSettings& settings() const { return settings_; }
  int threads_started() const { return threads_started_; }

 private:
  std::function<RunResult(const SolverJob&)> answer_;
  std::mutex mutex_;
  std::map<std::string, std::uint64_t> seeds_;
  SolverSettings settings_;
  std::atomic<int> threads_started_{0};
};

std::vector<SolverJob> jobs_named(const std::vector<std::string>& paths) {
  std::vector<SolverJob> jobs;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    jobs.push_back(SolverJob{paths[i], 100 + i});
  }
  return jobs;
}

std::vector<SolverJob> numbered_jobs(std::size_t count) {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < count; ++i) {
    paths.push_back("i" + std::to_string(i));
  }
  return jobs_named(paths);
}

const ArrivalHandler kKeepGoing = [](const RunResult&, std::size_t, std::size_t) { return true; };

TEST(WorkerPool, EveryJobRunsOnceAndArrivesCountedInOrderWithItsPosition) {
  FakeRuns runs;
  std::vector<std::string> arrived;
  const auto results = run_worker_pool(
      numbered_jobs(1000), SolverSettings{}, 2,
      [&arrived](const RunResult& run, std::size_t count, std::size_t job) {
        arrived.push_back(run.name);
        EXPECT_EQ(count, arrived.size());
        EXPECT_EQ(run.name, "i" + std::to_string(job));
        return true;
      },
      runs.hooks());
  ASSERT_TRUE(results.ok());
  ASSERT_EQ(results.value().size(), 1000u);
  for (std::size_t i = 0; i < arrived.size(); ++i) {
    ASSERT_EQ(results.value()[i].name, arrived[i]) << "results come in arrival order";
  }
  EXPECT_EQ(std::set<std::string>(arrived.begin(), arrived.end()).size(), 1000u);
  std::map<std::string, std::uint64_t> expected;
  for (std::size_t i = 0; i < 1000; ++i) {
    expected["i" + std::to_string(i)] = 100 + i;
  }
  EXPECT_EQ(runs.seeds(), expected);
}

TEST(WorkerPool, StartsTheWorkersItIsGivenAndHandsThemTheSettings) {
  const std::pair<std::size_t, int> cases[] = {{4, 4}, {3, 3}, {1, 1}, {0, 1}};
  for (const auto& [workers, started] : cases) {
    SCOPED_TRACE(workers);
    FakeRuns runs;
    const SolverSettings settings{"/bin/solver", 60, "ropke2006", "/root", {"A=1"}};
    const auto results =
        run_worker_pool(numbered_jobs(12), settings, workers, kKeepGoing, runs.hooks());
    ASSERT_TRUE(results.ok());
    EXPECT_EQ(results.value().size(), 12u);
    EXPECT_EQ(runs.threads_started(), started);
    EXPECT_EQ(runs.settings().solver_path, "/bin/solver");
    EXPECT_EQ(runs.settings().time_limit, 60u);
    EXPECT_EQ(runs.settings().initial_method, "ropke2006");
    EXPECT_EQ(runs.settings().project_root, "/root");
    EXPECT_EQ(runs.settings().environment, std::vector<std::string>{"A=1"});
  }
}

TEST(WorkerPool, AnInternalErrorFailsOnlyThatRun) {
  FakeRuns runs([](const SolverJob& job) -> RunResult {
    if (job.instance_path == "dir/i1.txt") {
      throw std::runtime_error("boom");
    }
    if (job.instance_path == "dir/i2.txt") {
      throw 42;
    }
    RunResult run;
    run.name = "ok";
    run.vehicles = 1;
    run.distance = 1;
    return run;
  });
  const auto results =
      run_worker_pool(jobs_named({"dir/i0.txt", "dir/i1.txt", "dir/i2.txt", "dir/i3.txt"}),
                      SolverSettings{}, 2, kKeepGoing, runs.hooks());
  ASSERT_TRUE(results.ok());
  ASSERT_EQ(results.value().size(), 4u);
  std::map<std::string, std::optional<std::string>> errors;
  for (const RunResult& run : results.value()) {
    errors[run.name] = run.error;
  }
  const std::map<std::string, std::optional<std::string>> expected = {
      {"ok", std::nullopt},
      {"i1", "internal error: boom"},
      {"i2", "internal error: unknown exception"},
  };
  EXPECT_EQ(errors, expected);
}

TEST(WorkerPool, AThreadThatCannotStartStopsThePool) {
  std::atomic<int> started{0};
  std::atomic<int> finished{0};
  Gate failed;
  // Each job waits until the second thread has failed to start, so that the failure comes
  // while the first worker is busy.
  FakeRuns runs([&](const SolverJob& job) {
    ++started;
    failed.wait();
    ++finished;
    RunResult run;
    run.name = job.instance_path;
    return run;
  });
  PoolHooks hooks = runs.hooks();
  int attempts = 0;
  hooks.start_thread = [&](std::function<void()> body) {
    if (++attempts == 2) {
      failed.open();
      throw std::system_error(EAGAIN, std::generic_category());
    }
    return std::thread(std::move(body));
  };
  bool collected = false;
  const auto results = run_worker_pool(
      numbered_jobs(20), SolverSettings{}, 4,
      [&collected](const RunResult&, std::size_t, std::size_t) {
        collected = true;
        return true;
      },
      hooks);
  ASSERT_FALSE(results.ok());
  EXPECT_EQ(results.error(),
            "failed to spawn thread: Resource temporarily unavailable (os error 11)");
  EXPECT_EQ(attempts, 2);
  // No further thread was tried, the worker that did start was waited for (every job it began
  // had ended), and nothing was handed over. How many jobs it took before it saw the stop is a
  // matter of timing, and is not checked.
  EXPECT_EQ(started.load(), finished.load());
  EXPECT_FALSE(collected);
}

TEST(WorkerPool, StartsNothingOnceTheHandlerSaysStopButHandsOverEveryRecord) {
  for (const std::size_t workers : {1u, 3u}) {
    for (const std::size_t good : {0u, 1u, 4u}) {
      SCOPED_TRACE(testing::Message() << workers << " workers, " << good << " good");
      std::mutex mutex;
      std::size_t handled = 0;
      std::size_t started = 0;
      // How many records had been handled when each job began, in the order the jobs began.
      std::vector<std::size_t> handled_at_start;
      FakeRuns runs([&](const SolverJob& job) {
        {
          std::lock_guard<std::mutex> lock(mutex);
          ++started;
          handled_at_start.push_back(handled);
        }
        RunResult run;
        run.name = job.instance_path;
        return run;
      });
      const auto results = run_worker_pool(
          numbered_jobs(20), SolverSettings{}, workers,
          [&](const RunResult&, std::size_t arrived, std::size_t) {
            std::lock_guard<std::mutex> lock(mutex);
            handled = arrived;
            return arrived <= good;
          },
          runs.hooks());
      ASSERT_TRUE(results.ok());
      // Every run that started is collected and handed over.
      EXPECT_EQ(results.value().size(), started);
      EXPECT_EQ(handled, started);
      // A worker begins its next job only after its last record was answered: job k (after
      // each worker's first) began with at least k - workers + 1 records handled...
      for (std::size_t k = workers; k < handled_at_start.size(); ++k) {
        EXPECT_GE(handled_at_start[k], k - workers + 1) << "job " << k;
      }
      // ...so the stop, which comes with record good + 1, leaves at most the other workers'
      // runs going, never the rest of the list.
      EXPECT_GE(started, good + 1);
      EXPECT_LE(started, good + workers);
    }
  }
}

TEST(WorkerPool, AWorkerStartsItsNextJobOnlyOnceItsOwnLastRecordIsHandled) {
  for (const std::size_t workers : {2u, 5u, 16u}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    std::mutex mutex;
    std::set<std::size_t> handled;
    std::map<std::thread::id, std::size_t> last_job;
    // Jobs that began while the record of their worker's previous job was still unhandled:
    // the answer went to some other worker, or to nobody.
    std::vector<std::size_t> early;
    FakeRuns runs([&](const SolverJob& job) {
      const std::size_t index = std::stoul(job.instance_path.substr(1));
      {
        std::lock_guard<std::mutex> lock(mutex);
        const auto previous = last_job.find(std::this_thread::get_id());
        if (previous != last_job.end() && handled.count(previous->second) == 0) {
          early.push_back(index);
        }
        last_job[std::this_thread::get_id()] = index;
      }
      RunResult run;
      run.name = job.instance_path;
      return run;
    });
    const auto results = run_worker_pool(
        numbered_jobs(300), SolverSettings{}, workers,
        [&](const RunResult&, std::size_t, std::size_t job) {
          std::lock_guard<std::mutex> lock(mutex);
          handled.insert(job);
          return true;
        },
        runs.hooks());
    ASSERT_TRUE(results.ok());
    EXPECT_EQ(results.value().size(), 300u);
    EXPECT_EQ(handled.size(), 300u);
    EXPECT_EQ(early, std::vector<std::size_t>{});
  }
}

TEST(WorkerPool, ARunThatFailsBeforeItsStartWaitsForTheLastAnswerAndIsDroppedOnceStopped) {
  // Every run fails before its solver was due to start, without asking the gate, as a run
  // whose pipes cannot be made does. The handler holds the first record until every worker has
  // come back with its second run, then says stop. A worker queues its second record only once
  // its first is answered, and by then runs may no longer start: only the first records come.
  const std::size_t workers = 3;
  std::mutex mutex;
  std::size_t calls = 0;
  Gate all_came_back;
  PoolHooks hooks;
  hooks.run_job = [&](const SolverJob& job, const SolverSettings&,
                      const StartGate&) -> std::optional<RunResult> {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (++calls == 2 * workers) {
        all_came_back.open();
      }
    }
    RunResult run;
    run.name = job.instance_path;
    run.error = "failed to start solver: Too many open files (os error 24)";
    return run;
  };
  std::size_t handled = 0;
  const auto results = run_worker_pool(
      numbered_jobs(20), SolverSettings{}, workers,
      [&](const RunResult&, std::size_t, std::size_t) {
        if (++handled == 1) {
          all_came_back.wait();
        }
        return false;
      },
      hooks);
  ASSERT_TRUE(results.ok());
  EXPECT_EQ(results.value().size(), workers);
  EXPECT_EQ(handled, workers);
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(calls, 2 * workers);
}

TEST(WorkerPool, AHandlerThatThrowsStopsThePoolAndReleasesTheWaitingWorkers) {
  // The workers whose records were queued behind the one that threw are never answered; only
  // their release lets the call return.
  std::atomic<std::size_t> started{0};
  FakeRuns runs([&](const SolverJob& job) {
    ++started;
    RunResult run;
    run.name = job.instance_path;
    return run;
  });
  const auto results = run_worker_pool(
      numbered_jobs(50), SolverSettings{}, 4,
      [](const RunResult&, std::size_t, std::size_t) -> bool {
        throw std::runtime_error("no memory left");
      },
      runs.hooks());
  ASSERT_FALSE(results.ok());
  EXPECT_EQ(results.error(), "internal error: no memory left");
  // No record was answered, so no worker went past its first job.
  EXPECT_LE(started.load(), 4u);
}

// ---------------------------------------------------------------------------------------------
// With real solver processes
// ---------------------------------------------------------------------------------------------

class PoolWithSolverTest : public ::testing::Test {
 protected:
  SolverSettings settings(const std::string& solver_path) const {
    return SolverSettings{solver_path, 9, "legacy", root_.path(),
                          solver_environment({"PATH=/bin:/usr/bin"})};
  }
  ScratchDir root_;
};

TEST_F(PoolWithSolverTest, RunsTheSolverWithEachSeed) {
  write_script(root_ / "solver.sh", "echo Vehicles: $3; echo Distance: $2\n");
  const auto results = run_worker_pool(jobs_named({"a.txt", "b.txt", "c.txt"}),
                                       settings(root_ / "solver.sh"), 2, kKeepGoing);
  ASSERT_TRUE(results.ok());
  std::map<std::string, std::int32_t> seeds;
  for (const RunResult& run : results.value()) {
    EXPECT_EQ(run.error, std::nullopt);
    EXPECT_EQ(run.distance, 9.0);
    seeds[run.name] = run.vehicles.value_or(-1);
  }
  EXPECT_EQ(seeds, (std::map<std::string, std::int32_t>{{"a", 100}, {"b", 101}, {"c", 102}}));
}

TEST_F(PoolWithSolverTest, AShortRunIsNotHeldBackByALongOne) {
  // The slow run waits on a FIFO that is written only once the fast run has arrived. Had the
  // slow run's child inherited the fast run's pipe, the fast run would only end with the slow
  // one, and the test would never end.
  const std::string fifo = root_ / "release-slow";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  write_script(root_ / "solver.sh", "case \"$1\" in slow*) read line < '" + fifo +
                                        "';; esac\necho Vehicles: 1; echo Distance: 1\n");
  std::vector<std::string> arrived;
  const auto results =
      run_worker_pool(jobs_named({"slow.txt", "fast.txt"}), settings(root_ / "solver.sh"), 2,
                      [&](const RunResult& run, std::size_t, std::size_t) {
                        arrived.push_back(run.name);
                        if (run.name == "fast") {
                          std::ofstream(fifo) << "go\n";
                        }
                        return true;
                      });
  ASSERT_TRUE(results.ok());
  EXPECT_EQ(arrived, (std::vector<std::string>{"fast", "slow"}));
}

TEST_F(PoolWithSolverTest, ASolverThatCannotStartFailsItsRunsOnly) {
  const auto results = run_worker_pool(jobs_named({"a.txt", "b.txt", "c.txt"}),
                                       settings(root_ / "missing"), 2, kKeepGoing);
  ASSERT_TRUE(results.ok());
  ASSERT_EQ(results.value().size(), 3u);
  for (const RunResult& run : results.value()) {
    EXPECT_EQ(run.error, "failed to start solver: No such file or directory (os error 2)");
  }
}

TEST_F(PoolWithSolverTest, AThreadThatCannotStartStopsTheStartedSolversFirst) {
  // The solver tells its pid through a FIFO and would otherwise run for ever; the second
  // thread fails only once the first solver runs.
  const std::string fifo = root_ / "started";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  write_script(root_ / "solver.sh", "echo $$ > '" + fifo + "'\nexec sleep 1000\n");
  ProcessGroups groups;
  SolverSettings pool_settings = settings(root_ / "solver.sh");
  pool_settings.process_groups = &groups;
  pid_t solver = 0;
  int attempts = 0;
  PoolHooks hooks;
  hooks.start_thread = [&](std::function<void()> body) {
    if (++attempts == 2) {
      std::ifstream(fifo) >> solver;
      throw std::system_error(EAGAIN, std::generic_category());
    }
    return std::thread(std::move(body));
  };
  const auto results =
      run_worker_pool(jobs_named({"a.txt", "b.txt", "c.txt"}), pool_settings, 2, kKeepGoing, hooks);
  ASSERT_FALSE(results.ok());
  EXPECT_EQ(results.error(),
            "failed to spawn thread: Resource temporarily unavailable (os error 11)");
  // Killed and reaped: the pid is nobody's now.
  ASSERT_GT(solver, 0);
  EXPECT_EQ(kill(solver, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_TRUE(groups.empty());
}

}  // namespace
}  // namespace sorvik
