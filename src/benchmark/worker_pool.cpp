#include "benchmark/worker_pool.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/channel.h"
#include "platform/os.h"
#include "platform/process_groups.h"
#include "platform/stopwatch.h"

namespace sorvik {

namespace {

// A record with the position of its job, which arrival order does not tell.
struct Arrival {
  std::size_t job;
  RunResult run;
};

// The driver's answers to the records. A worker takes its next job only once the record of
// its last one has been answered, so that when the driver says stop (its reader went away, say)
// no worker has already begun another full-length run.
class Answers {
 public:
  // Queues the record and gives its place in the queue. Numbering and queueing under one lock
  // keep the numbers in queue order; a record that could not be queued takes no number.
  std::size_t send(Channel<Arrival>& results, Arrival arrival) {
    std::lock_guard<std::mutex> lock(mutex_);
    results.send(std::move(arrival));
    return sent_++;
  }
  // Until the record numbered `place` has been answered, or no answers will come.
  void wait_for(std::size_t place) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return answered_ > place || released_; });
  }
  void answer_one() {
    change([this] { ++answered_; });
  }
  // The driver has stopped answering (done, or failed): nobody waits any more.
  void release() {
    change([this] { released_ = true; });
  }

 private:
  template <typename Change>
  void change(Change apply) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      apply();
    }
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t sent_ = 0;
  std::size_t answered_ = 0;
  bool released_ = false;
};

// Releases the workers from waiting for answers however the driver leaves collecting, before
// they are joined.
class ReleaseOnExit {
 public:
  explicit ReleaseOnExit(Answers& answers) : answers_(answers) {}
  ~ReleaseOnExit() { answers_.release(); }
  ReleaseOnExit(const ReleaseOnExit&) = delete;
  ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;

 private:
  Answers& answers_;
};

// What the workers share. Only `next_job` and `stop` change; the queue and the answers lock
// for themselves.
struct PoolState {
  const std::vector<SolverJob>& jobs;
  const SolverSettings& settings;
  const PoolHooks& hooks;
  std::atomic<std::size_t> next_job{0};
  std::atomic<bool> stop{false};  // no further job is handed out
  Channel<Arrival> results{1};    // the one sender at the start is the driver's
  Answers answers{};
};

// A failure of our own while running a job (an allocation that fails, say) becomes that run's
// failed record: the result is kept and the other runs go on.
RunResult guarded_run(const SolverJob& job, const PoolState& pool) {
  const Stopwatch stopwatch;
  try {
    return pool.hooks.run_job(job, pool.settings);
  } catch (const std::exception& error) {
    return internal_failure(job, stopwatch.seconds(), error.what());
  } catch (...) {
    return internal_failure(job, stopwatch.seconds(), "unknown exception");
  }
}

// A stop signal sent to the solvers' groups also means that no further run starts.
bool stopping(const PoolState& pool) {
  const ProcessGroups* groups = pool.settings.process_groups;
  return pool.stop.load() || (groups != nullptr && groups->signal_sent() != 0);
}

void work(PoolState& pool) {
  SenderGuard<Arrival> sender(pool.results);
  while (!stopping(pool)) {
    const std::size_t index = pool.next_job.fetch_add(1);
    if (index >= pool.jobs.size()) {
      return;
    }
    const SolverJob& job = pool.jobs[index];
    std::optional<std::size_t> place;
    try {
      place = pool.answers.send(pool.results, Arrival{index, guarded_run(job, pool)});
    } catch (...) {
      // Not even a failed record could be made or queued: memory is gone. This one result is
      // lost, and the worker goes on with the next job.
    }
    if (place) {
      pool.answers.wait_for(*place);
    }
  }
}

std::string spawn_failure(const std::system_error& error) {
  const std::error_category& category = error.code().category();
  if (category == std::generic_category() || category == std::system_category()) {
    return "failed to spawn thread: " + os_error_text(error.code().value());
  }
  return std::string("failed to spawn thread: ") + error.what();
}

// Joins every started worker however the pool is left, so that no thread outlives the call.
class Workers {
 public:
  explicit Workers(std::size_t count) { threads_.reserve(count); }
  ~Workers() {
    for (std::thread& thread : threads_) {
      thread.join();
    }
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Starts one worker with a sending end of its own. When the thread cannot be started, gives
  // the reason and hands that sending end back.
  std::optional<std::string> start(PoolState& pool) {
    pool.results.add_sender();
    try {
      threads_.push_back(pool.hooks.start_thread([&pool] { work(pool); }));
      return std::nullopt;
    } catch (const std::system_error& error) {
      pool.results.drop_sender();
      return spawn_failure(error);
    } catch (const std::exception& error) {
      pool.results.drop_sender();
      return std::string("failed to spawn thread: ") + error.what();
    }
  }

 private:
  std::vector<std::thread> threads_;
};

std::vector<RunResult> collect(PoolState& pool, const ArrivalHandler& on_arrival) {
  const std::size_t total = pool.jobs.size();
  std::vector<RunResult> results;
  results.reserve(total);
  bool handing_out = true;
  while (results.size() < total) {
    std::optional<Arrival> arrival = pool.results.receive();
    if (!arrival) {
      break;
    }
    results.push_back(std::move(arrival->run));
    const bool more = on_arrival(results.back(), results.size(), arrival->job);
    if (handing_out && !more) {
      // The caller wants no more: start nothing new, but let the running solvers end and keep
      // their results.
      handing_out = false;
      pool.stop.store(true);
    }
    // After the stop, so that the worker waiting for this answer sees it.
    pool.answers.answer_one();
  }
  return results;
}

Result<std::vector<RunResult>> run_pool(PoolState& pool, std::size_t worker_count,
                                        const ArrivalHandler& on_arrival) {
  std::optional<std::string> failure;
  std::vector<RunResult> results;
  {
    Workers workers(worker_count);
    const ReleaseOnExit release(pool.answers);
    for (std::size_t i = 0; i < worker_count && !failure; ++i) {
      failure = workers.start(pool);
    }
    if (failure) {
      pool.stop.store(true);
      // Fatal: the solvers already started are stopped rather than waited for, and are reaped
      // by their workers before the error is reported.
      if (pool.settings.process_groups != nullptr) {
        pool.settings.process_groups->signal_all(SIGKILL);
      }
    }
    // The driver gives up its own sender once every worker holds one, so that the queue
    // closes when the last worker ends.
    pool.results.drop_sender();
    if (!failure) {
      try {
        results = collect(pool, on_arrival);
      } catch (const std::exception& error) {
        // Our own failure (memory, say) while collecting: no run is started any more, and the
        // workers are joined once their running solvers end.
        pool.stop.store(true);
        failure = std::string("internal error: ") + error.what();
      }
    }
  }
  if (failure) {
    return Error{*failure};
  }
  return results;
}

}  // namespace

Result<std::vector<RunResult>> run_worker_pool(const std::vector<SolverJob>& jobs,
                                               const SolverSettings& settings,
                                               std::size_t worker_count,
                                               const ArrivalHandler& on_arrival,
                                               const PoolHooks& hooks) {
  PoolState pool{jobs, settings, hooks};
  return run_pool(pool, std::max<std::size_t>(worker_count, 1), on_arrival);
}

}  // namespace sorvik
