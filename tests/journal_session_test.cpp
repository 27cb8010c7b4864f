/*
 * Runs whole benchmarks through a journal session without starting a solver, then inspects the
 * journal left on disk. A session is opened with the settings and jobs, asked for each job whether
 * an earlier run can be reused, given one result per job and finally finished. The fixture
 * provides the solver and instance files whose content decides about reuse. Resuming is tested by
 * running two benchmarks on the same journal and changing one thing in between.
 */
#include "journal_session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "scratch.h"

namespace sorvik {
namespace {

using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

class JournalSessionTest : public ::testing::Test {
 protected:
  // Also called by hand in the resume test to undo edits to these files. The content matters:
  // "solver 1" is the 8 bytes expected as the solver size, and the instance hashes in the first
  // test belong to these exact texts.
  void SetUp() override {
    write_file(root_ / "solver", "solver 1");
    write_file(root_ / "wrapped", "wrapped solver 1");
    write_file(root_ / "instances/lc101.txt", "instance lc101");
    write_file(root_ / "instances/lr101.txt", "instance lr101");
  }

  // Two setups from here differ only in resume and share one journal path, so a second benchmark
  // sees the records of the first. bks.txt is named but not created; the best-known values reach
  // the session through bks_.
  JournalSetup setup(bool resume) const {
    JournalSetup setup;
    setup.path = root_ / "journal.jsonl";
    setup.resume = resume;
    setup.project_root = root_.path();
    setup.arguments = {"benchmark_sorvik", "--jobs", "1"};
    setup.solver_path = root_ / "solver";
    setup.bks_path = root_ / "bks.txt";
    setup.time_limit = 5;
    setup.base_seed = 42;
    setup.seed_mode = "offset";
    setup.initial_method = "legacy";
    setup.workers = 1;
    return setup;
  }

  static RunResult success(const SolverJob& job, double distance) {
    RunResult run;
    // Takes the five characters after the last slash: "instances/lc101.txt" gives "lc101". It fits
    // only names of that length.
    run.name = job.instance_path.substr(job.instance_path.rfind('/') + 1, 5);
    run.vehicles = 10;
    run.distance = distance;
    run.exit_code = 0;
    run.runtime_s = 1.5;
    return run;
  }

  // One whole benchmark through a session: every job that is not reused succeeds.
  std::vector<std::string> run_benchmark(const JournalSetup& setup,
                                         const std::vector<SolverJob>& jobs,
                                         std::vector<std::string>& notes) {
    Result<JournalSession> session = JournalSession::open(setup, jobs, bks_, notes);
    EXPECT_TRUE(session.ok()) << (session.ok() ? "" : session.error());
    std::vector<std::string> reused_from;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      const std::optional<ReusedRun>& reused = session.value().reused(i);
      // An empty string means the job was not reused, so the result has one entry per job in job
      // order.
      reused_from.push_back(reused ? reused->ran_by : "");
      // A reused run is recorded again in the new benchmark, together with the id of the benchmark
      // that really ran it.
      EXPECT_TRUE(session.value().record_run(
          i, reused ? reused->run : success(jobs[i], 828.94),
          reused ? std::optional<std::string>(reused->ran_by) : std::nullopt));
    }
    session.value().finish(0, std::nullopt);
    // Asked after finish, when the end record has been written as well.
    EXPECT_EQ(session.value().error(), std::nullopt);
    return reused_from;
  }

  // parse throws on a line that is not JSON, so reading the records back also proves that the
  // journal holds whole lines only.
  std::vector<nlohmann::json> records() const {
    std::istringstream lines(read_file(root_ / "journal.jsonl"));
    std::vector<nlohmann::json> parsed;
    std::string line;
    while (std::getline(lines, line)) {
      parsed.push_back(nlohmann::json::parse(line));
    }
    return parsed;
  }

  // Has to be declared before jobs_, whose initializer uses it; members are initialized in
  // declaration order.
  ScratchDir root_;
  BksMap bks_ = {{"lc101", BksRecord{10, 828.9369}}};
  // One path is relative to the project root and one is absolute, to cover both ways of finding
  // the instance file. Only lc101 has an entry in bks_.
  std::vector<SolverJob> jobs_ = {{"instances/lc101.txt", 42}, {root_ / "instances/lr101.txt", 43}};
};

TEST_F(JournalSessionTest, WritesOneBenchmarkOneRecordPerRunAndTheEnd) {
  std::vector<std::string> notes;
  run_benchmark(setup(false), jobs_, notes);
  EXPECT_EQ(notes, std::vector<std::string>{});
  const std::vector<nlohmann::json> lines = records();
  // One benchmark record, two runs and the end record.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0]["type"], "benchmark");
  EXPECT_EQ(lines[0]["solver"]["path"], root_ / "solver");
  EXPECT_EQ(lines[0]["solver"]["size"], 8);
  EXPECT_EQ(lines[0]["runs"], 2);
  EXPECT_EQ(lines[0]["resumed"], 0);
  const std::string id = lines[0]["id"];
  for (int i : {1, 2}) {
    EXPECT_EQ(lines[i]["type"], "run");
    EXPECT_EQ(lines[i]["benchmark"], id);
    EXPECT_EQ(lines[i]["index"], i - 1);
    EXPECT_EQ(lines[i]["solver_sha256"], lines[0]["solver"]["sha256"]);
  }
  // Relative and absolute instance paths both hash the file below the root.
  EXPECT_EQ(lines[1]["instance_sha256"],
            "bad88dfa65b4fd0484cac1e8001e9a07ee8dc9a781f4d154803f7baed7420f1c");
  EXPECT_EQ(lines[2]["instance_sha256"],
            "c379e5ef80b1a52fc6950fc5db061de6c6750bfb4e2a0b3e1f14d92949462c46");
  // Vehicles are equal at 10, so the distance decides: 828.94 is longer than the best known
  // 828.9369. lr101 has no best-known entry and gets NO_BKS with null fields.
  EXPECT_EQ(lines[1]["status"], "WORSE");
  EXPECT_EQ(lines[1]["bks_distance"], 828.9369);
  EXPECT_EQ(lines[2]["status"], "NO_BKS");
  EXPECT_EQ(lines[2]["bks_vehicles"], nullptr);
  // The finishing time cannot be predicted and is copied from the record itself. Comparing the
  // whole object also catches a missing or an extra field.
  EXPECT_EQ(lines[3], nlohmann::json::parse(
                          R"({"type":"end","benchmark":")" + id + R"(","finished":")" +
                          lines[3]["finished"].get<std::string>() +
                          R"(","exit_status":0,"interrupted":null,)"
                          R"("counts":{"better":0,"equal":0,"worse":1,"no_bks":1,"failed":0}})"));
}

TEST_F(JournalSessionTest, ResumesOnlyRunsOfTheSameFilesAndSettings) {
  // change runs between the two benchmarks and may edit files on disk, the settings or the jobs;
  // reused is the expected answer per job, in job order.
  struct Case {
    const char* label;
    std::function<void(JournalSetup&, std::vector<SolverJob>&)> change;
    std::vector<bool> reused;
  };
  const Case cases[] = {
      {"nothing changed", [](JournalSetup&, std::vector<SolverJob>&) {}, {true, true}},
      {"instance file changed",
       [&](JournalSetup&, std::vector<SolverJob>&) {
         write_file(root_ / "instances/lr101.txt", "instance lr101, edited");
       },
       {true, false}},
      {"solver changed",
       [&](JournalSetup&, std::vector<SolverJob>&) { write_file(root_ / "solver", "solver 2"); },
       {false, false}},
      {"wrapped solver run instead",
       [&](JournalSetup& setup, std::vector<SolverJob>&) {
         // The solver path and its file stay as they were, so the environment entry alone has to
         // prevent reuse.
         setup.environment = {"SORVIK_SOLVER=wrapped"};
       },
       {false, false}},
      {"seed changed",
       [](JournalSetup&, std::vector<SolverJob>& jobs) { jobs[0].seed = 7; },
       {false, true}},
      {"time limit changed",
       [](JournalSetup& setup, std::vector<SolverJob>&) { setup.time_limit = 6; },
       {false, false}},
      {"initial method changed",
       [](JournalSetup& setup, std::vector<SolverJob>&) { setup.initial_method = "lu2006"; },
       {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Earlier cases leave edited files behind, such as a solver reading "solver 2", and a journal
    // with their records. Both must be reset, or a case would start from the state of the one
    // before.
    SetUp();
    std::remove((root_ / "journal.jsonl").c_str());
    std::vector<std::string> notes;
    run_benchmark(setup(false), jobs_, notes);
    const std::string first_id = records()[0]["id"];

    JournalSetup resumed = setup(true);
    std::vector<SolverJob> jobs = jobs_;
    // Applied only after the first benchmark is in the journal, so its records describe the old
    // state.
    c.change(resumed, jobs);
    const std::vector<std::string> from = run_benchmark(resumed, jobs, notes);
    std::vector<bool> reused;
    std::size_t count = 0;
    for (const std::string& ran_by : from) {
      reused.push_back(!ran_by.empty());
      count += ran_by.empty() ? 0 : 1;
      if (!ran_by.empty()) {
        EXPECT_EQ(ran_by, first_id);
      }
    }
    EXPECT_EQ(reused, c.reused);
    // The list is shared by both benchmarks, so this also shows that the one without resume left
    // no note.
    EXPECT_EQ(notes,
              std::vector<std::string>{"[resume] " + std::to_string(count) +
                                       " of 2 runs taken from " + root_.path() + "/journal.jsonl"});
    const std::vector<nlohmann::json> lines = records();
    // Two benchmarks of four records: resuming appends to the journal and keeps what was there.
    // Index 4 is the second benchmark record and index 5 its first run.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[4]["resumed"], count);
    EXPECT_EQ(lines[5]["resumed"], bool(c.reused[0]));
  }
}

TEST_F(JournalSessionTest, AJournalThatTakesNoRecordStopsBeforeAnyRun) {
  JournalSetup full = setup(false);
  full.path = "/dev/full";
  std::vector<std::string> notes;
  // No run is recorded here, so the failure shows that open itself already writes to the journal.
  const Result<JournalSession> session = JournalSession::open(full, jobs_, bks_, notes);
  ASSERT_FALSE(session.ok());
  EXPECT_EQ(session.error(),
            "failed to write journal /dev/full: No space left on device (os error 28)");
}

}  // namespace
}  // namespace sorvik
