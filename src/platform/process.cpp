#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <utility>

#include "platform/os.h"
#include "platform/retry.h"

extern char** environ;

namespace sorvik {

namespace {

Error system_error(int errnum) {
  return Error{os_error_text(errnum)};
}

// posix_spawn's file actions and attributes, released however the start ends. The init and add
// functions return an error number instead of setting errno; the first one is kept.
class SpawnSetup {
 public:
  SpawnSetup() {
    error_ = posix_spawn_file_actions_init(&actions_);
    actions_ready_ = error_ == 0;
    note(posix_spawnattr_init(&attributes_));
    attributes_ready_ = error_ == 0;
    // We ignore SIGPIPE for ourselves so that a closed standard output is an error we can
    // report; a child must get the default back, and no signal blocked, as any program expects.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // Whatever the launcher left for SIGCHLD, a child that waits for its own children needs
    // the default.
    sigaddset(&defaults, SIGCHLD);
    sigset_t empty;
    sigemptyset(&empty);
    if (attributes_ready_) {
      note(posix_spawnattr_setsigdefault(&attributes_, &defaults));
      note(posix_spawnattr_setsigmask(&attributes_, &empty));
      note(posix_spawnattr_setflags(&attributes_, flags_));
    }
  }
  ~SpawnSetup() {
    if (actions_ready_) {
      posix_spawn_file_actions_destroy(&actions_);
    }
    if (attributes_ready_) {
      posix_spawnattr_destroy(&attributes_);
    }
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  void dup_onto(int fd, int target) {
    if (error_ == 0) {
      note(posix_spawn_file_actions_adddup2(&actions_, fd, target));
    }
  }
  void open_null_input() {
    if (error_ == 0) {
      note(posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0));
    }
  }
  // The child leads a new group whose id is its pid; set in the child before exec, so the group
  // exists once posix_spawn has returned.
  void new_process_group() {
    if (error_ == 0) {
      flags_ |= POSIX_SPAWN_SETPGROUP;
      note(posix_spawnattr_setpgroup(&attributes_, 0));
      note(posix_spawnattr_setflags(&attributes_, flags_));
    }
  }
  void change_directory(const std::string& directory) {
    if (error_ == 0 && !directory.empty()) {
      note(posix_spawn_file_actions_addchdir_np(&actions_, directory.c_str()));
    }
  }

  int error() const { return error_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  void note(int result) {
    if (error_ == 0) {
      error_ = result;
    }
  }

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  bool actions_ready_ = false;
  bool attributes_ready_ = false;
  int error_ = 0;
  short flags_ = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
};

// The char* arrays posix_spawn wants, pointing into `texts`, which must outlive them.
std::vector<char*> c_strings(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (const std::string& text : texts) {
    pointers.push_back(const_cast<char*>(text.c_str()));
  }
  pointers.push_back(nullptr);
  return pointers;
}

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

// Both ends close-on-exec: with several workers starting children at once, a child started by
// one worker would otherwise inherit another run's write end and hold that run's end of file
// back until it exits itself. dup2 in the child clears the flag on the copies it keeps.
Result<Pipe> open_pipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    return system_error(errno);
  }
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

using Spawner = int (*)(pid_t*, const char*, const posix_spawn_file_actions_t*,
                        const posix_spawnattr_t*, char* const[], char* const[]);

// posix_spawn reports a failed exec (missing file, no permission) and a failed chdir through
// its return value, since glibc waits for the child to exec. Gives that error number, 0 once
// started.
int spawn_with(Spawner spawner, const ChildCommand& command, const SpawnSetup& setup, pid_t& pid) {
  if (setup.error() != 0) {
    return setup.error();
  }
  if (command.arguments.empty()) {
    return EINVAL;
  }
  const std::vector<char*> argv = c_strings(command.arguments);
  std::vector<char*> own_environment;
  if (command.environment) {
    own_environment = c_strings(*command.environment);
  }
  char* const* envp = command.environment ? own_environment.data() : environ;
  return spawner(&pid, argv[0], setup.actions(), setup.attributes(), argv.data(), envp);
}

Result<pid_t> spawn(Spawner spawner, const ChildCommand& command, const SpawnSetup& setup) {
  pid_t pid = -1;
  const int error = spawn_with(spawner, command, setup, pid);
  if (error != 0) {
    return system_error(error);
  }
  return pid;
}

bool names_variable(std::string_view entry, std::string_view name) {
  return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
}

// posix_spawnp searches the PATH of this process; a child given an environment of its own is
// searched for along that environment's PATH instead, by execvp's rules: an empty element is
// the current directory, a missing PATH is the system default, and a directory where the
// program is missing or not ours to run is passed over.
Result<pid_t> spawn_through_path(const ChildCommand& command, const SpawnSetup& setup) {
  const std::string default_path = "/bin:/usr/bin";
  const std::string_view search =
      environment_value(*command.environment, "PATH").value_or(default_path);
  ChildCommand candidate = command;
  bool denied = false;
  std::size_t start = 0;
  while (start <= search.size()) {
    const std::size_t end = std::min(search.find(':', start), search.size());
    const std::string_view directory = search.substr(start, end - start);
    candidate.arguments[0] = directory.empty()
                                 ? command.arguments[0]
                                 : std::string(directory) + "/" + command.arguments[0];
    pid_t pid = -1;
    const int error = spawn_with(posix_spawn, candidate, setup, pid);
    if (error == 0) {
      return pid;
    }
    if (error != ENOENT && error != ENOTDIR && error != EACCES) {
      return system_error(error);
    }
    denied = denied || error == EACCES;
    start = end + 1;
  }
  return system_error(denied ? EACCES : ENOENT);
}

using Clock = std::chrono::steady_clock;

// A descriptor that becomes readable when `pid` exits; none where the kernel has no
// pidfd_open (before 5.3) or will not give one, and the caller falls back.
UniqueFd open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  // Close-on-exec by the kernel's own choice, so no later child inherits it.
  const long fd = syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    return UniqueFd(static_cast<int>(fd));
  }
#endif
  return UniqueFd();
}

// Whether `pid` has exited, leaving it unreaped. A child we can no longer wait for counts as
// exited: nothing would ever tell us otherwise.
bool has_exited(pid_t pid) {
  siginfo_t info{};
  if (retry_on_eintr([&] { return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT); }) != 0) {
    return errno == ECHILD;
  }
  return info.si_pid != 0;
}

int poll_timeout(std::optional<Clock::time_point> deadline, Clock::time_point now) {
  if (!deadline) {
    return -1;
  }
  if (*deadline <= now) {
    return 0;
  }
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
  return static_cast<int>(std::min<long long>(wait, INT_MAX));
}

// Reads what one ready pipe holds. False at its end (or a read error, which can only be
// treated as the end), and the pipe is then closed: a writer left behind gets EPIPE instead of
// blocking on a pipe nobody reads.
bool read_ready(UniqueFd& end, std::array<char, 65536>& buffer, int stream,
                const std::function<void(int stream, std::string_view bytes)>& consume) {
  const ssize_t got = retry_on_eintr([&] { return read(end.get(), buffer.data(), buffer.size()); });
  if (got < 0 && errno == EAGAIN) {
    return true;
  }
  if (got <= 0) {
    end.reset();
    return false;
  }
  consume(stream, std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  return true;
}

// The watch of one child: its pipes, its exit, and the time limit's signals.
class ChildWatcher {
 public:
  ChildWatcher(CapturedChild& child, const WatchOptions& options)
      : child_(child), options_(options), started_(Clock::now()) {
    if (options.use_pidfd) {
      pidfd_ = open_pidfd(child.pid);
    }
    std::array<UniqueFd*, 2> ends = {&child.output, &child.error_output};
    for (std::size_t i = 0; i < ends.size(); ++i) {
      polled_[i] = pollfd{ends[i]->get(), POLLIN, 0};
      open_pipes_ += ends[i]->valid() ? 1 : 0;
    }
    // poll skips a negative descriptor, so the fallback simply leaves this slot out.
    polled_[2] = pollfd{pidfd_.get(), POLLIN, 0};
    if (options.terminate_after) {
      signal_at_ = started_ + *options.terminate_after;
    }
  }

  Result<ChildWatch> run(const std::function<void(int stream, std::string_view bytes)>& consume) {
    std::array<UniqueFd*, 2> ends = {&child_.output, &child_.error_output};
    // One pipe's worth per read: a full pipe is emptied in one call.
    std::array<char, 65536> buffer;
    while (!exited_at_ || open_pipes_ > 0) {
      const Clock::time_point now = Clock::now();
      if (retry_on_eintr([&] { return poll(polled_.data(), polled_.size(), timeout(now)); }) < 0) {
        const int error = errno;
        close_pipes();
        return system_error(error);
      }
      for (std::size_t i = 0; i < ends.size(); ++i) {
        // POLLHUP and POLLERR come without POLLIN at end of file; the read then says so.
        if (polled_[i].fd >= 0 && polled_[i].revents != 0 &&
            !read_ready(*ends[i], buffer, static_cast<int>(i), consume)) {
          polled_[i].fd = -1;
          --open_pipes_;
        }
      }
      after_poll(Clock::now());
    }
    return ChildWatch{*exited_at_, terminated_};
  }

 private:
  int timeout(Clock::time_point now) const {
    if (exited_at_) {
      return poll_timeout(*exited_at_ + options_.holder_grace, now);
    }
    std::optional<Clock::time_point> deadline = signal_at_;
    if (!pidfd_.valid()) {
      // Nothing wakes us when the child exits while another process holds its pipes: look
      // again soon. Once the pipes have ended the exit is imminent, so the first looks are
      // quick and keep a short run short.
      const Clock::time_point check = now + recheck_;
      deadline = deadline ? std::min(*deadline, check) : check;
    }
    return poll_timeout(deadline, now);
  }

  void after_poll(Clock::time_point now) {
    if (!exited_at_) {
      const bool exited = pidfd_.valid() ? polled_[2].revents != 0 : has_exited(child_.pid);
      if (exited) {
        exited_at_ = now;
        polled_[2].fd = -1;
      }
    }
    if (exited_at_ && open_pipes_ > 0 && now >= *exited_at_ + options_.holder_grace) {
      // Someone else holds the pipes; the run is over all the same.
      close_pipes();
    }
    if (!exited_at_ && signal_at_ && now >= *signal_at_) {
      send_limit_signal(now);
    }
    if (!pidfd_.valid()) {
      recheck_ = open_pipes_ == 0 ? std::min(recheck_ * 2, kLongRecheck) : kLongRecheck;
    }
  }

  void send_limit_signal(Clock::time_point now) {
    // The child is unreaped, so its group is still its own.
    kill(-child_.pid, next_signal_);
    terminated_ = true;
    if (next_signal_ == SIGTERM) {
      next_signal_ = SIGKILL;
      signal_at_ = now + options_.kill_delay;
    } else {
      signal_at_.reset();
    }
  }

  void close_pipes() {
    child_.output.reset();
    child_.error_output.reset();
    polled_[0].fd = -1;
    polled_[1].fd = -1;
    open_pipes_ = 0;
  }

  static constexpr std::chrono::milliseconds kLongRecheck{100};

  CapturedChild& child_;
  const WatchOptions& options_;
  const Clock::time_point started_;
  UniqueFd pidfd_;
  std::array<pollfd, 3> polled_{};
  int open_pipes_ = 0;
  std::optional<Clock::time_point> exited_at_;
  std::optional<Clock::time_point> signal_at_;
  int next_signal_ = SIGTERM;
  bool terminated_ = false;
  std::chrono::milliseconds recheck_{1};
};

}  // namespace

CapturedChild::CapturedChild(CapturedChild&& other) noexcept
    : pid(std::exchange(other.pid, -1)),
      output(std::move(other.output)),
      error_output(std::move(other.error_output)) {}

CapturedChild::~CapturedChild() {
  // Closing first: a child still writing gets end of pipe instead of blocking us forever.
  output.reset();
  error_output.reset();
  if (pid > 0) {
    wait_child(*this);
  }
}

std::vector<std::string> process_environment() {
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    environment.emplace_back(*entry);
  }
  return environment;
}

std::optional<std::string_view> environment_value(const std::vector<std::string>& environment,
                                                  std::string_view name) {
  // The first setting wins, as getenv has it.
  for (const std::string& entry : environment) {
    if (names_variable(entry, name)) {
      return std::string_view(entry).substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

std::vector<std::string> environment_with(const std::vector<std::string>& environment,
                                          std::string_view name, std::string_view value) {
  std::vector<std::string> result;
  result.reserve(environment.size() + 1);
  for (const std::string& entry : environment) {
    if (!names_variable(entry, name)) {
      result.push_back(entry);
    }
  }
  result.push_back(std::string(name) + "=" + std::string(value));
  return result;
}

Result<CapturedChild> start_captured(const ChildCommand& command) {
  Result<Pipe> output = open_pipe();
  if (!output.ok()) {
    return Error{output.error()};
  }
  Result<Pipe> error_output = open_pipe();
  if (!error_output.ok()) {
    return Error{error_output.error()};
  }
  SpawnSetup setup;
  // The two dup2 come before the open of standard input, so that a pipe end that happens to
  // be descriptor 0 is copied before it is replaced.
  setup.dup_onto(output.value().write_end.get(), STDOUT_FILENO);
  setup.dup_onto(error_output.value().write_end.get(), STDERR_FILENO);
  setup.open_null_input();
  setup.change_directory(command.working_directory);
  if (command.own_process_group) {
    setup.new_process_group();
  }
  const Result<pid_t> pid = spawn(posix_spawn, command, setup);
  if (!pid.ok()) {
    return Error{pid.error()};
  }
  // Our write ends close when the pipes go out of scope: the child then holds the only ones,
  // so its exit is our end of file.
  CapturedChild child;
  child.pid = pid.value();
  child.output = std::move(output.value().read_end);
  child.error_output = std::move(error_output.value().read_end);
  return child;
}

Result<pid_t> start_inheriting(const ChildCommand& command) {
  SpawnSetup setup;
  setup.change_directory(command.working_directory);
  if (command.own_process_group) {
    setup.new_process_group();
  }
  if (command.arguments.empty() || command.arguments[0].find('/') != std::string::npos ||
      !command.environment) {
    return spawn(posix_spawnp, command, setup);
  }
  return spawn_through_path(command, setup);
}

Result<ChildWatch> watch_child(
    CapturedChild& child, const std::function<void(int stream, std::string_view bytes)>& consume,
    const WatchOptions& options) {
  ChildWatcher watcher(child, options);
  return watcher.run(consume);
}

void ProcessGroups::add(pid_t group) {
  std::lock_guard<std::mutex> lock(mutex_);
  groups_.push_back(group);
  if (signal_ != 0) {
    kill(-group, signal_);
  }
}

void ProcessGroups::remove(pid_t group) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = std::find(groups_.begin(), groups_.end(), group);
  if (found == groups_.end()) {
    return;
  }
  groups_.erase(found);
  if (signal_ != 0) {
    kill(-group, SIGKILL);
  }
}

void ProcessGroups::signal_all(int signal) {
  std::lock_guard<std::mutex> lock(mutex_);
  signal_ = signal;
  for (const pid_t group : groups_) {
    kill(-group, signal);
  }
}

int ProcessGroups::signal_sent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return signal_;
}

bool ProcessGroups::empty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return groups_.empty();
}

Result<pid_t> ProcessGroups::start_recorded(const std::function<Result<pid_t>()>& start) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (signal_ != 0) {
    return Error{"stopped before it was started"};
  }
  Result<pid_t> started = start();
  if (started.ok()) {
    groups_.push_back(started.value());
  }
  return started;
}

bool ProcessGroups::run_if_empty(const std::function<void()>& action) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!groups_.empty()) {
    return false;
  }
  action();
  return true;
}

Result<Done> wait_exited(pid_t pid) {
  if (pid <= 0) {
    return system_error(ECHILD);
  }
  siginfo_t info{};
  if (retry_on_eintr([&] { return waitid(P_PID, pid, &info, WEXITED | WNOWAIT); }) != 0) {
    return system_error(errno);
  }
  return Done{};
}

Result<ChildExit> wait_child(pid_t pid) {
  // waitpid would take 0 and -1 to mean "any child", which is never what a caller means.
  if (pid <= 0) {
    return system_error(ECHILD);
  }
  int status = 0;
  if (retry_on_eintr([&] { return waitpid(pid, &status, 0); }) < 0) {
    return system_error(errno);
  }
  if (WIFEXITED(status)) {
    return ChildExit{WEXITSTATUS(status)};
  }
  return ChildExit{std::nullopt};
}

Result<ChildExit> wait_child(CapturedChild& child) {
  // Whatever waitpid says, it is not asked twice about the same pid: after a failure the pid
  // may already belong to someone else.
  return wait_child(std::exchange(child.pid, -1));
}

}  // namespace sorvik
