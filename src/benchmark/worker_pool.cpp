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
#include <utility>

#include "platform/channel.h"
#include "platform/os.h"
#include "platform/process_groups.h"
#include "platform/stopwatch.h"

namespace sorvik {

namespace {

// A record with the position of its job, which arrival order does not tell, and the worker
// that waits for its answer.
struct Arrival {
  std::size_t job;
  std::size_t worker;
  RunResult run;
};

// A worker's wait for the driver's answer to its last record. A worker starts its next solver
// only once that record has been answered, so that when the driver says stop (its reader went
// away, say) no worker has already begun another full-length run. Each worker waits on its own, so
// that an answer wakes the one worker it is for: with one wait that all workers shared, every
// answer woke every waiting worker, and a thousand records arriving together cost the driver
// and the workers half a million wake-ups.
class Answer {
 public:
  // Until the record last sent has been answered, or no answers will come.
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    given_.wait(lock, [this] { return answered_ || released_; });
    answered_ = false;
  }
  void give() {
    change([this] { answered_ = true; });
  }
  // The driver has stopped answering (done, or failed): this worker waits no more.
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
    given_.notify_one();
  }

  std::mutex mutex_;
  std::condition_variable given_;
  bool answered_ = false;  // a worker has one record at most waiting for its answer
  bool released_ = false;
};

// Releases every worker from waiting for answers however the driver leaves collecting, before
// they are joined. Once per pool, not per record.
class ReleaseOnExit {
 public:
  explicit ReleaseOnExit(std::vector<Answer>& answers) : answers_(answers) {}
  ~ReleaseOnExit() {
    for (Answer& answer : answers_) {
      answer.release();
    }
  }
  ReleaseOnExit(const ReleaseOnExit&) = delete;
  ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;

 private:
  std::vector<Answer>& answers_;
};

// What the workers share. Only `next_job` and `stop` change; the queue and the answers lock
// for themselves.
struct PoolState {
  const std::vector<SolverJob>& jobs;
  const SolverSettings& settings;
  const PoolHooks& hooks;
  std::vector<Answer> answers;  // one per worker, by its number
  std::atomic<std::size_t> next_job{0};
  std::atomic<bool> stop{false};  // no further job is handed out
  Channel<Arrival> results{1};    // the one sender at the start is the driver's
};

// A failure of our own while running a job (an allocation that fails, say) becomes that run's
// failed record: the result is kept and the other runs go on. None when `may_start` said no.
std::optional<RunResult> guarded_run(const SolverJob& job, const PoolState& pool,
                                     const StartGate& may_start) {
  const Stopwatch stopwatch;
  try {
    return pool.hooks.run_job(job, pool.settings, may_start);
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

// When one worker may start its next solver: once the driver has answered the worker's last
// record, and only while runs may start at all. Asked just before the solver starts rather than
// before the job is taken, so that the worker gets its next run ready (command, pipes, spawn
// setup) while the driver handles the last record, instead of sleeping through it.
class StartTurn {
 public:
  StartTurn(const PoolState& pool, Answer& answer) : pool_(pool), answer_(answer) {}

  void begin_job() { passed_ = false; }
  bool may_start() {
    if (awaiting_) {
      answer_.wait();
      awaiting_ = false;
    }
    passed_ = !stopping(pool_);
    return passed_;
  }
  // Whether the record of the job in hand may be queued. A run that failed before its solver
  // was due to start (no pipes to be had, say) passes the gate now: its record too waits for
  // the last answer, and is dropped once runs may no longer start, since its job would then not
  // have been handed out.
  bool may_send() { return passed_ || may_start(); }
  void sent() { awaiting_ = true; }

 private:
  const PoolState& pool_;
  Answer& answer_;
  bool awaiting_ = false;  // the driver has not answered our last record yet
  bool passed_ = false;    // the job in hand passed the gate
};

void work(PoolState& pool, std::size_t worker) {
  // A child copies the descriptor table of the thread that starts it, and closes at its exec
  // every copied descriptor marked close-on-exec. Shared by all workers, that table holds every
  // other run's pipes and pidfd, so each start would cost in proportion to the number of
  // workers (3000 descriptors a start at 1000 workers). A worker's own table holds its own run's
  // alone; nothing a worker opens (pipes, pidfd) ever leaves its thread. The copies it holds of
  // the process's descriptors close as the thread ends, and the pool joins every worker before
  // it returns: the signal watcher's wake-up pipe, whose write end is closed after the pool to
  // mean end of file, relies on that. Where the system refuses, the worker shares the table:
  // slower, no less correct.
  use_own_descriptor_table();
  SenderGuard<Arrival> sender(pool.results);
  StartTurn turn(pool, pool.answers[worker]);
  const StartGate may_start = [&turn] { return turn.may_start(); };
  while (!stopping(pool)) {
    const std::size_t index = pool.next_job.fetch_add(1);
    if (index >= pool.jobs.size()) {
      return;
    }
    turn.begin_job();
    try {
      std::optional<RunResult> run = guarded_run(pool.jobs[index], pool, may_start);
      if (!run || !turn.may_send()) {
        return;
      }
      pool.results.send(Arrival{index, worker, std::move(*run)});
      turn.sent();
    } catch (...) {
      // Not even a failed record could be made or queued: memory is gone. This one result is
      // lost, and the worker goes on with the next job.
    }
  }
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

  // Starts worker number `worker` with a sending end of its own. When the thread cannot be
  // started, gives the reason and hands that sending end back.
  std::optional<std::string> start(PoolState& pool, std::size_t worker) {
    pool.results.add_sender();
    try {
      threads_.push_back(pool.hooks.start_thread([&pool, worker] { work(pool, worker); }));
      return std::nullopt;
    } catch (const std::exception& error) {
      pool.results.drop_sender();
      return thread_start_error(error);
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
    pool.answers[arrival->worker].give();
  }
  return results;
}

Result<std::vector<RunResult>> run_pool(PoolState& pool, const ArrivalHandler& on_arrival) {
  const std::size_t worker_count = pool.answers.size();
  std::optional<std::string> failure;
  std::vector<RunResult> results;
  {
    Workers workers(worker_count);
    const ReleaseOnExit release(pool.answers);
    for (std::size_t i = 0; i < worker_count && !failure; ++i) {
      failure = workers.start(pool, i);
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
  PoolState pool{jobs, settings, hooks,
                 std::vector<Answer>(std::max<std::size_t>(worker_count, 1))};
  return run_pool(pool, on_arrival);
}

}  // namespace sorvik
