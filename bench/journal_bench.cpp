// The journal's own cost per run, in process, free of the noise of starting solvers: opening a
// journal for N runs (hashing N instance files), then writing N run records and the end.
//   bench_journal SCRATCH_DIR [RUNS] [ROUNDS]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchmark/journal_session.h"

namespace {

// Uses the steady clock, so a change of the system time during a round cannot distort a figure.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] != '/') {
    std::fprintf(stderr, "usage: %s /absolute/scratch/dir [runs] [rounds]\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  const std::size_t runs = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1000;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  // Creates the scratch directory too if it is missing; directories left from an earlier run are
  // no error.
  std::filesystem::create_directories(root + "/instances");
  std::vector<sorvik::SolverJob> jobs;
  for (std::size_t i = 0; i < runs; ++i) {
    const std::string path = root + "/instances/lc" + std::to_string(1000 + i) + ".txt";
    // The temporary stream is destroyed at the end of the statement, so each file is flushed and
    // closed before the journal is opened over it.
    std::ofstream(path) << "instance " << i << "\n";
    jobs.push_back(sorvik::SolverJob{path, 42 + i});
  }
  std::ofstream(root + "/solver") << "solver\n";
  // Only the first run, lc1000, has a record here; lc1001 onwards are classified without one.
  const sorvik::BksMap bks = {{"lc1000", sorvik::BksRecord{10, 828.94}}};
  sorvik::JournalSetup setup;
  setup.path = root + "/journal.jsonl";
  setup.project_root = root;
  setup.arguments = {"benchmark_sorvik", "--jobs", "2"};
  setup.solver_file = root + "/solver";
  setup.bks_path = root + "/bks.txt";
  setup.plan = sorvik::RunPlan{runs, 2, 1, 42, "offset", "legacy"};

  sorvik::RunResult run;
  run.vehicles = 10;
  // One unit in the last place away from the 828.94 in the table, so it takes 16 significant
  // digits to write exactly.
  run.distance = 828.9400000000001;
  run.main_iters = 1234;
  run.ges_runs = 4;
  run.ges_inner_iters = 120000;
  run.runtime_s = 0.0031;
  run.exit_code = 0;

  double best_open = 1e9;
  double best_records = 1e9;
  for (int round = 0; round < rounds; ++round) {
    // Each round must start without the previous round's journal; on the first round a missing
    // file is no error.
    std::filesystem::remove(setup.path);
    std::vector<std::string> notes;
    const auto opening = std::chrono::steady_clock::now();
    sorvik::Result<sorvik::JournalSession> session =
        sorvik::JournalSession::open(setup, jobs, bks, notes);
    best_open = std::min(best_open, seconds_since(opening));
    if (!session.ok()) {
      std::fprintf(stderr, "%s\n", session.error().c_str());
      return 1;
    }
    const auto writing = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < runs; ++i) {
      run.name = "lc" + std::to_string(1000 + i);
      // Classifying the run and building its name fall within the timed span, so the per-run
      // figure includes both.
      session.value().record_run(i, run, sorvik::classify_run(run, bks));
    }
    // Timed with the records, so its cost is spread over the runs: 1000 runs in 0.005 s print as
    // 5.0 ms and 5.0 us per run.
    session.value().finish(0, std::nullopt);
    best_records = std::min(best_records, seconds_since(writing));
  }
  std::printf("  open, %zu instance files hashed: %.1f ms (least of %d)\n", runs, best_open * 1e3,
              rounds);
  std::printf("  %zu run records and the end, fsync included: %.1f ms, %.1f us per run\n", runs,
              best_records * 1e3, best_records * 1e6 / static_cast<double>(runs));
  return 0;
}
