#pragma once

// Runs the jobs of a benchmark on a fixed number of worker threads, one solver at a time per
// worker, and hands the records to the driver's thread in the order they arrive.

#include <cstddef>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "benchmark/solver_run.h"
#include "core/run_result.h"
#include "platform/result.h"

namespace sorvik {

// The two things the pool does that tests replace: running one job and starting a thread.
struct PoolHooks {
  // Runs one job, asking the gate just before its solver starts; none when the gate said no.
  std::function<std::optional<RunResult>(const SolverJob&, const SolverSettings&, const StartGate&)>
      run_job = run_solver_gated;
  std::function<std::thread(std::function<void()>)> start_thread = [](std::function<void()> body) {
    return std::thread(std::move(body));
  };
};

// Called on the caller's thread for every record as it arrives, with the number arrived so far
// and the position of its job in the job list. A worker starts its next solver only once the
// record of its last one has been handled, so once the handler has returned false no further
// run starts; the running ones are still waited for, and their records still come through here.
// What the handler leaves of the record is what the pool returns: it may take what only it needs.
using ArrivalHandler = std::function<bool(RunResult& run, std::size_t arrived, std::size_t job)>;

// Runs every job on `worker_count` threads (at least one). Returns the records in arrival
// order, or an error when a worker thread cannot be started or collecting fails; either way no
// thread is left running. A job that throws becomes that run's failed record.
Result<std::vector<RunResult>> run_worker_pool(const std::vector<SolverJob>& jobs,
                                               const SolverSettings& settings,
                                               std::size_t worker_count,
                                               const ArrivalHandler& on_arrival,
                                               const PoolHooks& hooks = PoolHooks{});

}  // namespace sorvik
