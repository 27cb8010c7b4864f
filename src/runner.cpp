#include "runner.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <system_error>
#include <utility>

#include "platform/channel.h"
#include "platform/fs.h"
#include "platform/os.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/text.h"

namespace sorvik {

// ---------------------------------------------------------------------------------------------
// Reading the solver's output
//
// Output is read as it arrives, a line at a time: only the unfinished last line of each stream
// is kept, so memory follows the longest line, never the size of the output. Most of what a
// solver prints is log that no rule can use; such a line is recognised with memchr/memmem on the
// read buffer and passed over without being copied or trimmed.
//
// Why reading the streams apart gives what the rules give for the decoded "stdout \n stderr":
// - "\n" never occurs inside a UTF-8 sequence, so decoding line by line is decoding the whole.
// - The rules look only at ASCII keywords, digits and signs, and at white space. Decoding
//   replaces invalid bytes by U+FFFD, which is none of these, just as the invalid bytes are
//   not, and it never joins or splits ASCII characters. So the raw bytes are read as they are.
// - A "\r" in front of "\n" is white space at the end of the line, which every rule trims.
// - The joining "\n" ends stdout's last line, and an empty line sets nothing, so each stream's
//   unfinished last line is simply ended when the stream ends.
// - The last line that sets a field wins, so a field takes stderr's value if one of its lines
//   set it, and stdout's otherwise.
// ---------------------------------------------------------------------------------------------

namespace {

constexpr std::string_view kVehiclesKeyword = "Vehicles:";
constexpr std::string_view kDistanceKeyword = "Distance:";
constexpr std::string_view kGesKeyword = "GES_TOTAL:";
constexpr std::string_view kIterationsKeyword = " iterations in ";

// A value, and whether a line of the stream set it (to a number or to absent).
template <typename T>
struct Field {
  std::optional<T> value;
  bool set = false;

  void assign(std::optional<T> new_value) {
    value = new_value;
    set = true;
  }
};

template <typename T>
std::optional<T> later_wins(const Field<T>& earlier, const Field<T>& later) {
  return later.set ? later.value : earlier.value;
}

struct StreamFields {
  Field<std::int32_t> vehicles;
  Field<double> distance;
  Field<std::uint64_t> main_iters;
  Field<std::uint64_t> ges_runs;
  Field<std::uint64_t> ges_inner_iters;
};

// The count is the last token in front of the first " iterations in " of the trimmed line. A
// malformed count leaves the field as it was, unlike every other field.
void read_main_iters(std::string_view trimmed, StreamFields& fields) {
  const std::size_t keyword = trimmed.find(kIterationsKeyword);
  if (keyword == std::string_view::npos) {
    return;
  }
  const std::vector<std::string_view> tokens = split_whitespace(trimmed.substr(0, keyword));
  if (tokens.empty()) {
    return;
  }
  if (const std::optional<std::uint64_t> count = parse_u64(tokens.back())) {
    fields.main_iters.assign(count);
  }
}

// "runs=4, inner_iters=120000": pieces without "=" or with other keys change nothing.
void read_ges_pairs(std::string_view pairs, StreamFields& fields) {
  while (true) {
    const std::size_t comma = pairs.find(',');
    const std::string_view piece = trim_whitespace(pairs.substr(0, comma));
    const std::size_t equals = piece.find('=');
    if (equals != std::string_view::npos) {
      const std::string_view key = trim_whitespace(piece.substr(0, equals));
      const std::string_view value = trim_whitespace(piece.substr(equals + 1));
      if (key == "runs") {
        fields.ges_runs.assign(parse_u64(value));
      } else if (key == "inner_iters") {
        fields.ges_inner_iters.assign(parse_u64(value));
      }
    }
    if (comma == std::string_view::npos) {
      return;
    }
    pairs.remove_prefix(comma + 1);
  }
}

void read_line(std::string_view line, StreamFields& fields) {
  // "Vehicles:" and "Distance:" count only at the very start of the raw line.
  if (line.starts_with(kVehiclesKeyword)) {
    fields.vehicles.assign(parse_i32(trim_whitespace(line.substr(kVehiclesKeyword.size()))));
  }
  if (line.starts_with(kDistanceKeyword)) {
    fields.distance.assign(parse_f64(trim_whitespace(line.substr(kDistanceKeyword.size()))));
  }
  const std::string_view trimmed = trim_whitespace(line);
  read_main_iters(trimmed, fields);
  if (trimmed.starts_with(kGesKeyword)) {
    read_ges_pairs(trimmed.substr(kGesKeyword.size()), fields);
  }
}

// Where a keyword next occurs in a chunk at or after a position. Searching the rest of the chunk
// once, rather than every line, keeps the cost of plain log lines to finding their ends.
class KeywordSearch {
 public:
  KeywordSearch(std::string_view chunk, std::string_view keyword)
      : chunk_(chunk), keyword_(keyword), found_(find_from(0)) {}

  // Whether the keyword occurs in the chunk between `begin` and `end`; `begin` never decreases.
  bool occurs_within(std::size_t begin, std::size_t end) {
    if (found_ != std::string_view::npos && found_ < begin) {
      found_ = find_from(begin);
    }
    return found_ != std::string_view::npos && found_ + keyword_.size() <= end;
  }

 private:
  // memmem rather than string_view::find, which stops at every occurrence of the first
  // character, and " iterations in " begins with the most common one.
  std::size_t find_from(std::size_t begin) const {
    const void* found = memmem(chunk_.data() + begin, chunk_.size() - begin, keyword_.data(),
                               keyword_.size());
    return found == nullptr ? std::string_view::npos
                            : static_cast<std::size_t>(static_cast<const char*>(found) - chunk_.data());
  }

  std::string_view chunk_;
  std::string_view keyword_;
  std::size_t found_;  // the next occurrence at or after the last line asked about
};

// Whether any rule can apply to a line; errs on the side of yes.
bool may_set_a_field(std::string_view line) {
  return line.starts_with(kVehiclesKeyword) || line.starts_with(kDistanceKeyword) ||
         KeywordSearch(line, kGesKeyword).occurs_within(0, line.size()) ||
         KeywordSearch(line, kIterationsKeyword).occurs_within(0, line.size());
}

// The lines of one stream, read chunk by chunk.
class StreamParser {
 public:
  void feed(std::string_view chunk) {
    std::size_t begin = 0;
    if (!partial_.empty()) {
      const std::size_t newline = chunk.find('\n');
      partial_.append(chunk.substr(0, newline));
      if (newline == std::string_view::npos) {
        return;
      }
      end_partial_line();
      begin = newline + 1;
    }
    KeywordSearch ges(chunk, kGesKeyword);
    KeywordSearch iterations(chunk, kIterationsKeyword);
    while (begin < chunk.size()) {
      const std::size_t newline = chunk.find('\n', begin);
      if (newline == std::string_view::npos) {
        partial_.assign(chunk.substr(begin));
        return;
      }
      const std::string_view line = chunk.substr(begin, newline - begin);
      if (line.starts_with(kVehiclesKeyword) || line.starts_with(kDistanceKeyword) ||
          ges.occurs_within(begin, newline) || iterations.occurs_within(begin, newline)) {
        read_line(line, fields_);
      }
      begin = newline + 1;
    }
  }

  void finish() { end_partial_line(); }

  const StreamFields& fields() const { return fields_; }

 private:
  void end_partial_line() {
    if (may_set_a_field(partial_)) {
      read_line(partial_, fields_);
    }
    partial_.clear();
    // One huge line must not pin its memory for the rest of the run.
    if (partial_.capacity() > kKeptCapacity) {
      partial_.shrink_to_fit();
    }
  }

  static constexpr std::size_t kKeptCapacity = 64 * 1024;
  std::string partial_;
  StreamFields fields_;
};

}  // namespace

struct OutputReader::Streams {
  std::array<StreamParser, 2> parsers;
};

OutputReader::OutputReader() : streams_(std::make_unique<Streams>()) {}
OutputReader::~OutputReader() = default;

void OutputReader::feed(OutputStream stream, std::string_view bytes) {
  streams_->parsers[static_cast<std::size_t>(stream)].feed(bytes);
}

void OutputReader::finish(OutputStream stream) {
  streams_->parsers[static_cast<std::size_t>(stream)].finish();
}

SolverOutput OutputReader::result() const {
  const StreamFields& out = streams_->parsers[0].fields();
  const StreamFields& err = streams_->parsers[1].fields();
  return SolverOutput{later_wins(out.vehicles, err.vehicles),
                      later_wins(out.distance, err.distance),
                      later_wins(out.main_iters, err.main_iters),
                      later_wins(out.ges_runs, err.ges_runs),
                      later_wins(out.ges_inner_iters, err.ges_inner_iters)};
}

SolverOutput parse_solver_output(std::string_view text) {
  OutputReader reader;
  reader.feed(OutputStream::standard_output, text);
  reader.finish(OutputStream::standard_output);
  reader.finish(OutputStream::standard_error);
  return reader.result();
}

// ---------------------------------------------------------------------------------------------
// One solver run
// ---------------------------------------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

// Whole seconds plus the nanoseconds over 1e9; never negative, even if the clock misbehaves.
double seconds_since(Clock::time_point start) {
  const auto elapsed = Clock::now() - start;
  if (elapsed < Clock::duration::zero()) {
    return 0.0;
  }
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
  return static_cast<double>(nanoseconds / 1'000'000'000) +
         static_cast<double>(nanoseconds % 1'000'000'000) / 1e9;
}

std::string run_name(std::string_view instance_path) {
  const std::optional<std::string_view> name = file_name(instance_path);
  if (!name) {
    return "<invalid>";
  }
  const std::string_view stem = name_stem(*name);
  return is_valid_utf8(stem) ? std::string(stem) : "<invalid>";
}

// Every record starts here, so that name and runtime are filled alike for every outcome. The
// runtime ends now.
RunResult new_record(const SolverJob& job, Clock::time_point start) {
  RunResult record;
  record.name = run_name(job.instance_path);
  record.runtime_s = seconds_since(start);
  return record;
}

ChildCommand solver_command(const SolverJob& job, const SolverSettings& settings) {
  ChildCommand command;
  command.arguments = {settings.solver_path, job.instance_path, std::to_string(settings.time_limit),
                       std::to_string(job.seed), settings.initial_method};
  command.working_directory = settings.project_root;
  command.environment = environment_with("GES_THREADS", "1");
  return command;
}

// What happened to the child; `failure` is the system's text when it could not be started or
// waited for.
struct ChildOutcome {
  std::optional<std::string> failure;
  ChildExit exit;
};

ChildOutcome run_child(const SolverJob& job, const SolverSettings& settings, OutputReader& reader) {
  Result<CapturedChild> child = start_captured(solver_command(job, settings));
  if (!child.ok()) {
    return ChildOutcome{child.error(), {}};
  }
  const Result<Done> drained =
      drain_output(child.value(), [&reader](int stream, std::string_view bytes) {
        reader.feed(static_cast<OutputStream>(stream), bytes);
      });
  // Waited for even when draining failed, so that no child is left behind.
  const Result<ChildExit> exit = wait_child(child.value());
  if (!drained.ok()) {
    return ChildOutcome{drained.error(), {}};
  }
  if (!exit.ok()) {
    return ChildOutcome{exit.error(), {}};
  }
  return ChildOutcome{std::nullopt, exit.value()};
}

RunResult judge_run(RunResult record, const ChildExit& exit, const SolverOutput& output) {
  record.vehicles = output.vehicles;
  record.distance = output.distance;
  record.main_iters = output.main_iters;
  record.ges_runs = output.ges_runs;
  record.ges_inner_iters = output.ges_inner_iters;
  if (exit.code != 0) {
    record.error = "solver exited with code " + std::to_string(exit.code.value_or(-1));
  } else if (!output.vehicles || !output.distance) {
    record.error = "failed to parse Vehicles/Distance from solver output";
  }
  return record;
}

RunResult run_solver_checked(const SolverJob& job, const SolverSettings& settings,
                             Clock::time_point start) {
  OutputReader reader;
  const ChildOutcome outcome = run_child(job, settings, reader);
  RunResult record = new_record(job, start);
  if (outcome.failure) {
    record.error = "failed to start solver: " + *outcome.failure;
    return record;
  }
  reader.finish(OutputStream::standard_output);
  reader.finish(OutputStream::standard_error);
  return judge_run(std::move(record), outcome.exit, reader.result());
}

// A failure of our own while running a job (an allocation that fails, say) becomes that run's
// failed record: the result is kept and the other runs go on.
RunResult internal_failure(const SolverJob& job, Clock::time_point start, const char* reason) {
  RunResult record = new_record(job, start);
  record.error = std::string("internal error: ") + reason;
  return record;
}

template <typename Run>
RunResult guarded_run(const SolverJob& job, Clock::time_point start, Run&& run) {
  try {
    return run();
  } catch (const std::exception& error) {
    return internal_failure(job, start, error.what());
  } catch (...) {
    return internal_failure(job, start, "unknown exception");
  }
}

}  // namespace

RunResult run_solver(const SolverJob& job, const SolverSettings& settings) {
  const Clock::time_point start = Clock::now();
  return guarded_run(job, start, [&] { return run_solver_checked(job, settings, start); });
}

// ---------------------------------------------------------------------------------------------
// The worker pool
// ---------------------------------------------------------------------------------------------

namespace {

std::vector<SolverJob> make_jobs(const std::vector<std::string>& run_list, const Args& args) {
  std::vector<SolverJob> jobs;
  jobs.reserve(run_list.size());
  for (std::size_t i = 0; i < run_list.size(); ++i) {
    // Unsigned arithmetic wraps modulo 2^64, as the seeds of the offset mode must.
    const std::uint64_t offset = args.seed_mode == SeedMode::offset ? i : 0;
    jobs.push_back(SolverJob{run_list[i], args.base_seed + offset});
  }
  return jobs;
}

std::string announcement(std::size_t total, std::size_t workers, const Args& args) {
  return "Running " + std::to_string(total) + " instances with jobs=" + std::to_string(workers) +
         ", time_limit=" + std::to_string(args.time_limit) +
         "s, base_seed=" + std::to_string(args.base_seed) +
         ", seed_mode=" + std::string(seed_mode_name(args.seed_mode)) +
         ", initial_method=" + args.initial_method + ", GES_THREADS=1\n";
}

template <typename T>
std::string number_or_dash(const std::optional<T>& value) {
  return value ? std::to_string(*value) : "-";
}

std::string progress_line(std::size_t count, std::size_t total, const RunResult& run) {
  // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on "x" + std::string&&.
  std::string line = "[";
  line.append(pad_left(std::to_string(count), 3)).append("/").append(std::to_string(total));
  line.append("] ").append(pad_right(run.name, 15));
  line.append(" ").append(pad_right(run.error ? "fail" : "ok", 4));
  line.append(" veh=").append(number_or_dash(run.vehicles));
  line.append(" dist=").append(run.distance ? format_fixed(*run.distance, 2) : "-");
  line.append(" ges_inner=").append(number_or_dash(run.ges_inner_iters));
  line.append(" t=").append(format_fixed(run.runtime_s, 1)).append("s\n");
  return line;
}

// Writes and flushes at once, so that a pipe such as "| tee" shows every line as it comes.
// False once the output has failed.
bool write_line(std::ostream& out, const std::string& line) {
  out << line << std::flush;
  return out.good();
}

// What the workers share. Only `next_job` and `stop` change; the queue locks for itself.
struct PoolState {
  const std::vector<SolverJob>& jobs;
  const SolverSettings& settings;
  const PoolHooks& hooks;
  std::atomic<std::size_t> next_job{0};
  std::atomic<bool> stop{false};  // no further job is handed out
  Channel<RunResult> results{1};  // the one sender at the start is the driver's
};

void work(PoolState& pool) {
  SenderGuard<RunResult> sender(pool.results);
  while (!pool.stop.load()) {
    const std::size_t index = pool.next_job.fetch_add(1);
    if (index >= pool.jobs.size()) {
      return;
    }
    const SolverJob& job = pool.jobs[index];
    try {
      const Clock::time_point start = Clock::now();
      pool.results.send(
          guarded_run(job, start, [&] { return pool.hooks.run_job(job, pool.settings); }));
    } catch (...) {
      // Not even a failed record could be made or queued: memory is gone. This one result is
      // lost, and the worker goes on with the next job.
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

std::vector<RunResult> collect(PoolState& pool, std::ostream& out) {
  const std::size_t total = pool.jobs.size();
  std::vector<RunResult> results;
  results.reserve(total);
  bool writing = true;
  while (results.size() < total) {
    std::optional<RunResult> run = pool.results.receive();
    if (!run) {
      break;
    }
    results.push_back(std::move(*run));
    if (writing && !write_line(out, progress_line(results.size(), total, results.back()))) {
      // Nobody sees our output any more: start nothing new, but let the running solvers end
      // and keep their results.
      writing = false;
      pool.stop.store(true);
    }
  }
  return results;
}

Result<std::vector<RunResult>> run_pool(PoolState& pool, std::size_t worker_count,
                                        std::ostream& out) {
  std::optional<std::string> failure;
  std::vector<RunResult> results;
  {
    Workers workers(worker_count);
    for (std::size_t i = 0; i < worker_count && !failure; ++i) {
      failure = workers.start(pool);
    }
    if (failure) {
      pool.stop.store(true);
    }
    // The driver gives up its own sender once every worker holds one, so that the queue
    // closes when the last worker ends.
    pool.results.drop_sender();
    if (!failure) {
      try {
        results = collect(pool, out);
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

Result<std::vector<RunResult>> run_worker_pool(const std::vector<std::string>& run_list,
                                               const Args& args, const std::string& solver_path,
                                               const std::string& project_root, std::ostream& out) {
  return run_worker_pool(run_list, args, solver_path, project_root, out, PoolHooks{});
}

Result<std::vector<RunResult>> run_worker_pool(const std::vector<std::string>& run_list,
                                               const Args& args, const std::string& solver_path,
                                               const std::string& project_root, std::ostream& out,
                                               const PoolHooks& hooks) {
  const std::uint64_t requested = std::max<std::uint64_t>(args.jobs, 1);
  const auto worker_count =
      static_cast<std::size_t>(std::min<std::uint64_t>(run_list.size(), requested));
  if (!write_line(out, announcement(run_list.size(), worker_count, args))) {
    return std::vector<RunResult>{};
  }
  const std::vector<SolverJob> jobs = make_jobs(run_list, args);
  const SolverSettings settings{solver_path, args.time_limit, args.initial_method, project_root};
  PoolState pool{jobs, settings, hooks};
  return run_pool(pool, worker_count, out);
}

}  // namespace sorvik
