/*
 * Runs whole benchmarks through JournalSession without starting a solver, and checks the journal
 * they leave and which earlier runs a resumed benchmark takes over. A session is opened with a
 * setup, the jobs and the best known values; then comes one record_run per job, and finish writes
 * the end. The fixture's run_benchmark makes that pass, asking for each job whether an earlier run
 * stands for it. Benchmarks of one test share a journal path, so a second one with `resume` set
 * reads what the first wrote, or what the test wrote by hand. Records are then read back as JSON
 * and addressed by line position.
 */
#include "benchmark/journal_session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/sha256.h"
#include "scratch.h"

namespace sorvik {
namespace {

using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

// Holds a scratch project with two solver files, two instances and one journal path. A session
// over the two jobs adds four lines: the benchmark, two runs and the end. That is why a second
// benchmark in the same journal starts at index 4.
class JournalSessionTest : public ::testing::Test {
 protected:
  // One test also calls this by hand, to undo the edits that its previous case made to these
  // files. The texts matter: their hashes, and the size of the solver, are compared with fixed
  // values.
  void SetUp() override {
    write_file(root_ / "solver", "solver 1");
    write_file(root_ / "wrapped", "wrapped solver 1");
    write_file(root_ / "instances/lc101.txt", "instance lc101");
    write_file(root_ / "instances/lr101.txt", "instance lr101");
  }

  JournalSetup setup(bool resume) const {
    JournalSetup setup;
    setup.path = root_ / "journal.jsonl";
    setup.resume = resume;
    setup.project_root = root_.path();
    setup.arguments = {"benchmark_sorvik", "--jobs", "1"};
    setup.solver_file = root_ / "solver";
    // SetUp does not create this file; the test that needs its hash writes it first. The values
    // used for judging come from `bks_`, which is passed to open separately.
    setup.bks_path = root_ / "bks.txt";
    setup.plan = RunPlan{2, 1, 5, 42, "offset", "legacy"};
    return setup;
  }

  static RunResult success(const SolverJob& job, double distance) {
    RunResult run;
    // Five characters after the last slash: "instances/lc101.txt" and an absolute path to the same
    // file both give "lc101", the key used in `bks_`.
    run.name = job.instance_path.substr(job.instance_path.rfind('/') + 1, 5);
    run.vehicles = 10;
    run.distance = distance;
    run.exit_code = 0;
    run.runtime_s = 1.5;
    return run;
  }

  // The benchmark that ran the solver for a reused run.
  static std::string ran_by(const ReusedRun& reused) {
    // A record that was itself reused carries `resumed_from`, and that goes first. Reusing a
    // record of B5 that was taken from B4 therefore gives B4, so a chain of resumed benchmarks
    // still leads to the one that ran the solver.
    return reused.record.resumed_from.value_or(reused.record.benchmark);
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
      // An empty string marks a job that had no earlier run to take, which keeps one entry per job
      // in job order.
      reused_from.push_back(reused ? ran_by(*reused) : "");
      RunResult run = reused ? reused->run : success(jobs[i], 828.94);
      // A reused run is recorded again under the new benchmark, so each benchmark in the journal
      // has a record for every one of its jobs.
      EXPECT_TRUE(session.value().record_run(i, run, classify_run(run, bks_)));
    }
    session.value().finish(0, std::nullopt);
    // Asked after finish, so that a failure to write the end record would show here as well.
    EXPECT_EQ(session.value().error(), std::nullopt);
    return reused_from;
  }

  std::vector<nlohmann::json> records() const {
    std::istringstream lines(read_file(root_ / "journal.jsonl"));
    std::vector<nlohmann::json> parsed;
    std::string line;
    while (std::getline(lines, line)) {
      // A line that is not JSON is left out, as every reader of a journal leaves it.
      nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
      if (!record.is_discarded()) {
        parsed.push_back(std::move(record));
      }
    }
    return parsed;
  }

  ScratchDir root_;
  // Only lc101 has an entry, so one job is compared with a best known value and the other, lr101,
  // has none.
  BksMap bks_ = {{"lc101", BksRecord{10, 828.9369}}};
  // One path is relative to the project root and the other absolute, so every benchmark here
  // covers both forms.
  std::vector<SolverJob> jobs_ = {{"instances/lc101.txt", 42}, {root_ / "instances/lr101.txt", 43}};
};

TEST_F(JournalSessionTest, WritesOneBenchmarkOneRecordPerRunAndTheEnd) {
  std::vector<std::string> notes;
  run_benchmark(setup(false), jobs_, notes);
  EXPECT_EQ(notes, std::vector<std::string>{});
  const std::vector<nlohmann::json> lines = records();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0]["type"], "benchmark");
  EXPECT_EQ(lines[0]["solver"]["path"], root_ / "solver");
  // "solver 1" is 8 bytes long.
  EXPECT_EQ(lines[0]["solver"]["size"], 8);
  EXPECT_EQ(lines[0]["runs"], 2);
  EXPECT_EQ(lines[0]["resumed"], 0);
  EXPECT_EQ(lines[0]["verify"], false);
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
  // Both have 10 vehicles, so the distance decides: 828.94 is above 828.9369, even though it is
  // the same value rounded to two decimals.
  EXPECT_EQ(lines[1]["status"], "WORSE");
  EXPECT_EQ(lines[1]["bks_distance"], 828.9369);
  EXPECT_EQ(lines[2]["status"], "NO_BKS");
  EXPECT_EQ(lines[2]["bks_vehicles"], nullptr);
  // Not checked: no verdict and no routes; the trajectory is there, empty for these runs.
  EXPECT_EQ(lines[2]["check"], nullptr);
  EXPECT_EQ(lines[2]["routes"], nullptr);
  EXPECT_EQ(lines[2]["trajectory"], nlohmann::json::array());
  // Comparing the whole object also catches fields that are missing or extra. The time of the end
  // differs from run to run, so it is copied from the record itself into the expected value.
  EXPECT_EQ(lines[3], nlohmann::json::parse(
                          R"({"type":"end","benchmark":")" + id + R"(","finished":")" +
                          lines[3]["finished"].get<std::string>() +
                          R"(","exit_status":0,"interrupted":null,)"
                          R"("counts":{"better":0,"equal":0,"worse":1,"no_bks":1,"failed":0}})"));
}

TEST_F(JournalSessionTest, RecordsWhatEachRunUsedAndWhatTheBenchmarkRanOn) {
  // Written before the session opens, since the benchmark record that holds its hash is the first
  // line of the journal.
  write_file(root_ / "bks.txt", "lc101 10 828.9369\n");
  JournalSetup pinned = setup(false);
  pinned.pin_cpus = "0-1";
  std::vector<std::string> notes;
  Result<JournalSession> session = JournalSession::open(pinned, jobs_, bks_, notes);
  ASSERT_TRUE(session.ok()) << session.error();
  RunResult measured = success(jobs_[0], 828.94);
  measured.cpu_user_s = 1.25;
  measured.cpu_system_s = 0.5;
  measured.max_rss_kib = 4096;
  measured.cpu = 1;
  // 5 s allow up to 6.25 s.
  measured.runtime_s = 6.26;
  RunResult never_started = success(jobs_[1], 828.94);
  // Exactly on the limit, 5 * 1.25 = 6.25, which does not yet count as over time; the 6.26 above
  // does. The processor and memory fields are left unset and must come out as null, not as zero.
  never_started.runtime_s = 6.25;
  ASSERT_TRUE(session.value().record_run(0, measured, classify_run(measured, bks_)));
  ASSERT_TRUE(session.value().record_run(1, never_started, classify_run(never_started, bks_)));
  session.value().finish(0, std::nullopt);
  const std::vector<nlohmann::json> lines = records();
  ASSERT_EQ(lines.size(), 4u);
  const nlohmann::json& benchmark = lines[0];
  EXPECT_EQ(benchmark["pin_cpus"], "0-1");
  EXPECT_EQ(benchmark["bks_sha256"], *sha256_file(root_ / "bks.txt"));
  const nlohmann::json& machine = benchmark["machine"];
  EXPECT_EQ(machine["logical_cpus"], online_processors());
  EXPECT_EQ(machine["load_average"].size(), 3u);
  // The values depend on the machine that runs the test, so only the presence of the fields is
  // checked.
  for (const char* fact : {"cpu_model", "physical_cores", "memory_bytes", "kernel"}) {
    EXPECT_TRUE(machine.contains(fact)) << fact;
  }
  // Puts the five fields in one array, so that a single comparison covers them and a failure
  // prints them together.
  const auto measures = [](const nlohmann::json& run) {
    return nlohmann::json{run["cpu_user_s"], run["cpu_system_s"], run["max_rss_kib"],
                          run["over_time"], run["cpu"]};
  };
  EXPECT_EQ(measures(lines[1]), nlohmann::json::parse("[1.25, 0.5, 4096, true, 1]"));
  EXPECT_EQ(measures(lines[2]), nlohmann::json::parse("[null, null, null, false, null]"));
  // Without the setting the benchmark says so.
  std::remove((root_ / "journal.jsonl").c_str());
  run_benchmark(setup(false), jobs_, notes);
  EXPECT_EQ(records()[0]["pin_cpus"], nullptr);
}

TEST_F(JournalSessionTest, ResumesOnlyRunsOfTheSameFilesAndSettings) {
  // `change` is applied between the first benchmark and the resumed one. It may edit files on
  // disk, the setup or the jobs, and `reused` then gives the expected outcome for each job.
  struct Case {
    const char* label;
    std::function<void(JournalSetup&, std::vector<SolverJob>&)> change;
    std::vector<bool> reused;
  };
  // A change to the solver, the plan or the label concerns both jobs, while a change to one
  // instance or one seed must leave the other job reusable.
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
       [&](JournalSetup& setup, std::vector<SolverJob>&) { setup.solver_file = root_ / "wrapped"; },
       {false, false}},
      {"seed changed",
       [](JournalSetup&, std::vector<SolverJob>& jobs) { jobs[0].seed = 7; },
       {false, true}},
      {"time limit changed",
       [](JournalSetup& setup, std::vector<SolverJob>&) { setup.plan.time_limit = 6; },
       {false, false}},
      {"initial method changed",
       [](JournalSetup& setup, std::vector<SolverJob>&) { setup.plan.initial_method = "lu2006"; },
       {false, false}},
      // The first benchmark has no label: a label set now is another configuration.
      {"label set",
       [](JournalSetup& setup, std::vector<SolverJob>&) { setup.label = "tuned"; },
       {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Earlier cases edited the solver and an instance; without this the first benchmark of a case
    // would start from their leftovers.
    SetUp();
    std::remove((root_ / "journal.jsonl").c_str());
    std::vector<std::string> notes;
    run_benchmark(setup(false), jobs_, notes);
    const std::string first_id = records()[0]["id"];

    JournalSetup resumed = setup(true);
    // A copy, so that a changed seed does not carry over into the next case.
    std::vector<SolverJob> jobs = jobs_;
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
    // Both benchmarks of a case add to the same notes, so this also shows that one without
    // `resume` says nothing. The count is given even when it is 0.
    EXPECT_EQ(notes,
              std::vector<std::string>{"[resume] " + std::to_string(count) +
                                       " of 2 runs taken from " + root_.path() + "/journal.jsonl"});
    const std::vector<nlohmann::json> lines = records();
    // Four lines from each benchmark: index 4 is the resumed benchmark and index 5 its first run.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[4]["resumed"], count);
    EXPECT_EQ(lines[5]["resumed"], bool(c.reused[0]));
  }
}

// The journal is written by hand here, so that each rule of which earlier run stands for a job
// is seen alone.
TEST_F(JournalSessionTest, ReusesTheLatestHashedSuccessOfEachRunAndCopiesItsRecord) {
  const std::string solver = *sha256_file(root_ / "solver");
  const std::string lc101 = *sha256_file(root_ / "instances/lc101.txt");
  const std::string lr101 = *sha256_file(root_ / "instances/lr101.txt");
  // `changes` goes after the default fields, so a field can occur twice in one object. The parser
  // keeps the last value: with `"distance":"nan"` appended, the 828.94 before it no longer counts.
  // The seeds 42 and 43 are those of `jobs_`; any other value would rule a record out before the
  // rule under test applies.
  const auto run_line = [&](const std::string& benchmark, const std::string& key,
                            const std::string& instance, const std::string& changes) {
    return R"({"type":"run","benchmark":")" + benchmark + R"(","key":")" + key + R"(","seed":)" +
           (key == "lc101" ? "42" : "43") +
           R"(,"time_limit":5,"initial_method":"legacy","solver_sha256":")" + solver +
           R"(","instance_sha256":")" + instance +
           R"(","exit_code":0,"vehicles":10,"distance":828.94,"runtime_s":1.25,"error":null,)"
           R"("future_field":[1,2])" +
           changes + "}\n";
  };
  // For lc101 the choice is between B1, B2 and the failed B3. For lr101 B5 is the only candidate:
  // B6, B7 and B8 come later, but each lacks one thing that a reusable run must have.
  write_file(root_ / "journal.jsonl",
             run_line("B1", "lc101", lc101, "") +
                 // Later, the same run again: it wins.
                 run_line("B2", "lc101", lc101,
                          R"(,"distance":"nan","main_iters":7,"cpu_user_s":0.75,)"
                          R"("cpu_system_s":0.25,"max_rss_kib":2048,"over_time":true,"cpu":3)") +
                 // Later still, a failure: failures are never reused and replace nothing.
                 run_line("B3", "lc101", lc101, R"(,"error":"solver exited with code 1")") +
                 // A reused run names the benchmark that ran it, not the one that reused it.
                 run_line("B5", "lr101", lr101, R"(,"resumed":true,"resumed_from":"B4")") +
                 // Unhashed files, or no time to show, prove nothing; the last one stays.
                 run_line("B6", "lr101", lr101, R"(,"solver_sha256":null)") +
                 run_line("B7", "lr101", lr101, R"(,"instance_sha256":null)") +
                 run_line("B8", "lr101", lr101, R"(,"runtime_s":null)") + "garbage\n");
  std::vector<std::string> notes;
  const std::vector<std::string> from = run_benchmark(setup(true), jobs_, notes);
  // B2 is later than B1 and B3 failed; B4 is reached through the record of B5, though B4 has no
  // line of its own here.
  EXPECT_EQ(from, (std::vector<std::string>{"B2", "B4"}));
  EXPECT_EQ(notes,
            (std::vector<std::string>{
                "[warning] " + (root_ / "journal.jsonl") + ":8: malformed journal line skipped",
                "[resume] 2 of 2 runs taken from " + (root_ / "journal.jsonl")}));
  const std::vector<nlohmann::json> lines = records();
  ASSERT_EQ(lines.size(), 11u);  // the seven by hand, then the benchmark, its runs and its end
  // Indexes 0 to 6 are the runs written by hand and 7 is the new benchmark, which puts its two
  // runs at 8 and 9.
  const nlohmann::json& copied = lines[8];
  EXPECT_EQ(copied["resumed"], true);
  EXPECT_EQ(copied["resumed_from"], "B2");
  EXPECT_EQ(copied["distance"], "nan");
  EXPECT_EQ(copied["main_iters"], 7);
  // A run made by success() would have 1.5 here, so 1.25 can only come from the earlier record.
  EXPECT_EQ(copied["runtime_s"], 1.25);
  // This benchmark's own: its id, the position, the path and the judgement.
  EXPECT_EQ(copied["benchmark"], lines[7]["id"]);
  EXPECT_EQ(copied["index"], 0);
  EXPECT_EQ(copied["instance"], "instances/lc101.txt");
  // The records written by hand have no status, so this one was worked out anew from the reused
  // run and the current best known values. A distance that is not a number is judged worse.
  EXPECT_EQ(copied["status"], "WORSE");
  // What the run used, and where, belongs to the run: copied as it was measured.
  for (const auto& [field, value] : {std::pair<const char*, nlohmann::json>{"cpu_user_s", 0.75},
                                     {"cpu_system_s", 0.25},
                                     {"max_rss_kib", 2048},
                                     {"over_time", true},
                                     {"cpu", 3}}) {
    EXPECT_EQ(copied[field], value) << field;
    // A record written before these fields existed has none to copy.
    EXPECT_EQ(lines[9][field], nullptr) << field;
  }
  EXPECT_EQ(lines[9]["resumed_from"], "B4");
}

// A wrapper's settings reach it through the environment, so its file hashes the same whatever
// it runs: only the label tells two configurations apart.
TEST_F(JournalSessionTest, ResumesOnlyRunsOfABenchmarkWithTheSameLabel) {
  // No value means that the setup leaves the label unset. Two unset labels match each other, but
  // an unset one never matches a set one.
  const struct {
    std::optional<std::string> first;
    std::optional<std::string> then;
    bool reused;
  } cases[] = {
      {"a", "a", true},           {std::nullopt, std::nullopt, true},
      {"a", "b", false},          {"a", std::nullopt, false},
      {std::nullopt, "a", false}, {"a", "a ", false},  // byte for byte
      {"a", "A", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first.value_or("(unset)") + " then " + c.then.value_or("(unset)"));
    // Each pair needs an empty journal, or a benchmark of an earlier pair with a fitting label
    // could be reused.
    std::remove((root_ / "journal.jsonl").c_str());
    JournalSetup first = setup(false);
    first.label = c.first;
    std::vector<std::string> notes;
    run_benchmark(first, jobs_, notes);
    JournalSetup then = setup(true);
    then.label = c.then;
    const std::vector<std::string> from = run_benchmark(then, jobs_, notes);
    EXPECT_EQ(from[0].empty(), !c.reused);
    EXPECT_EQ(from[1].empty(), !c.reused);
    const std::vector<nlohmann::json> lines = records();
    ASSERT_EQ(lines.size(), 8u);
    // Both branches are wrapped as JSON because the conditional operator needs one common type; an
    // unset label is written as null, not left out.
    EXPECT_EQ(lines[0]["label"], c.first ? nlohmann::json(*c.first) : nlohmann::json(nullptr));
    EXPECT_EQ(lines[4]["label"], c.then ? nlohmann::json(*c.then) : nlohmann::json(nullptr));
  }
  // Of two earlier benchmarks, only the one with the label is taken, though the other is later.
  std::remove((root_ / "journal.jsonl").c_str());
  std::vector<std::string> notes;
  JournalSetup labelled = setup(false);
  labelled.label = "a";
  run_benchmark(labelled, jobs_, notes);
  const std::string labelled_id = records()[0]["id"];
  // Recorded after the labelled benchmark and equal in all but the label, so it would be taken if
  // only the latest success counted.
  run_benchmark(setup(false), jobs_, notes);
  JournalSetup resumed = setup(true);
  resumed.label = "a";
  EXPECT_EQ(run_benchmark(resumed, jobs_, notes),
            (std::vector<std::string>{labelled_id, labelled_id}));
}

TEST_F(JournalSessionTest, ARunRecordHoldsWhatTheRunMeasuredAndChecked) {
  JournalSetup verified = setup(false);
  verified.verify = true;
  std::vector<std::string> notes;
  Result<JournalSession> session = JournalSession::open(verified, jobs_, bks_, notes);
  ASSERT_TRUE(session.ok()) << session.error();
  RunResult run = success(jobs_[0], 828.94);
  run.check = "ok";
  // Kept apart from `distance`, which is the rounded 828.94. The test expects all digits of this
  // value back, so the journal must not shorten it.
  run.checked_distance = 828.9368669428338;
  run.routes = Routes{{5, 3, 7}, {2, 1}};
  run.trajectory = {{0.5, 11, 900.25}, {2.5, 10, 828.94}};
  // The run is passed without const and changed by the call, so whatever needs the routes or the
  // trajectory afterwards has to read them from the journal. Its verdict comes from classify_run,
  // whose result is a separate argument.
  ASSERT_TRUE(session.value().record_run(0, run, classify_run(run, bks_)));
  // Taken into the record, so that the run the driver keeps no longer holds them.
  EXPECT_EQ(run.routes, std::nullopt);
  EXPECT_TRUE(run.trajectory.empty());
  EXPECT_EQ(run.check, "ok");
  session.value().finish(0, std::nullopt);
  const std::vector<nlohmann::json> lines = records();
  // Only one of the two jobs was recorded before finish: the benchmark, that run and the end. No
  // line is made up for the other job.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["verify"], true);
  EXPECT_EQ(lines[1]["check"], "ok");
  EXPECT_EQ(lines[1]["checked_distance"], 828.9368669428338);
  EXPECT_EQ(lines[1]["routes"], nlohmann::json::parse("[[5,3,7],[2,1]]"));
  EXPECT_EQ(lines[1]["trajectory"], nlohmann::json::parse("[[0.5,11,900.25],[2.5,10,828.94]]"));
}

// With SORVIK_VERIFY=1 only a run whose check passed stands for a job; without, any success.
TEST_F(JournalSessionTest, ResumingCheckedRunsTakesOnlyThoseThatPassedWithAllTheyRecorded) {
  const std::string solver = *sha256_file(root_ / "solver");
  // As in the hand-written journal above, `changes` is appended to a record that is otherwise
  // reusable, but here the base record has no check, routes or trajectory at all.
  const auto run_line = [&](const std::string& benchmark, const std::string& key,
                            const std::string& changes) {
    return R"({"type":"run","benchmark":")" + benchmark + R"(","key":")" + key + R"(","seed":)" +
           (key == "lc101" ? "42" : "43") +
           R"(,"time_limit":5,"initial_method":"legacy","solver_sha256":")" + solver +
           R"(","instance_sha256":")" + *sha256_file(root_ / ("instances/" + key + ".txt")) +
           R"(","exit_code":0,"vehicles":10,"distance":828.94,"runtime_s":1.25,"error":null)" +
           changes + "}\n";
  };
  const std::string checked = R"(,"check":"ok","checked_distance":828.9369,"routes":[[1,2]],)"
                              R"("trajectory":[[0.5,11,900],[1,10,828.94]])";
  // The two unverified records differ in form: B2 has no `check` field and B3 has it as null.
  // Neither counts as passed.
  write_file(root_ / "journal.jsonl",
             run_line("B1", "lc101", checked) +
                 // Later, unchecked: the latest success, but no proof of a correct solution.
                 run_line("B2", "lc101", "") + run_line("B3", "lr101", R"(,"check":null)"));
  // Kept so that both passes start from the same three lines; each resumed benchmark appends four
  // of its own.
  const std::string journal = read_file(root_ / "journal.jsonl");
  for (const bool verify : {true, false}) {
    SCOPED_TRACE(verify ? "verify" : "no verify");
    write_file(root_ / "journal.jsonl", journal);
    JournalSetup resumed = setup(true);
    resumed.verify = verify;
    std::vector<std::string> notes;
    const std::vector<std::string> from = run_benchmark(resumed, jobs_, notes);
    // With verification the older B1 is preferred to the later B2, and lr101 has to run again.
    // Without it the latest success is taken for each job, checked or not.
    const std::vector<std::string> expected =
        verify ? std::vector<std::string>{"B1", ""} : std::vector<std::string>{"B2", "B3"};
    EXPECT_EQ(from, expected);
    // Three lines by hand and the new benchmark come first, so index 4 is the run record for
    // lc101.
    const nlohmann::json copied = records()[4];
    if (verify) {
      EXPECT_EQ(copied["check"], "ok");
      EXPECT_EQ(copied["checked_distance"], 828.9369);
      EXPECT_EQ(copied["routes"], nlohmann::json::parse("[[1,2]]"));
      EXPECT_EQ(copied["trajectory"], nlohmann::json::parse("[[0.5,11,900],[1,10,828.94]]"));
    } else {
      // A copy of a record written before trajectories keeps it without one.
      EXPECT_EQ(copied["trajectory"], nullptr);
    }
  }
}

// The error comes from open itself, because the benchmark record is written there. A caller thus
// learns that the journal can't be written before it has spent time on a solver run.
TEST_F(JournalSessionTest, AJournalThatTakesNoRecordStopsBeforeAnyRun) {
  JournalSetup full = setup(false);
  full.path = "/dev/full";
  std::vector<std::string> notes;
  const Result<JournalSession> session = JournalSession::open(full, jobs_, bks_, notes);
  ASSERT_FALSE(session.ok());
  EXPECT_EQ(session.error(),
            "failed to write journal /dev/full: No space left on device (os error 28)");
}

}  // namespace
}  // namespace sorvik
