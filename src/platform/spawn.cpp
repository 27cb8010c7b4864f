#include "platform/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include "platform/child_watch.h"
#include "platform/cpus.h"
#include "platform/environment.h"
#include "platform/os.h"

extern char** environ;

namespace sorvik {

namespace {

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
    return os_error(errno);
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
    return os_error(error);
  }
  return pid;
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
      return os_error(error);
    }
    denied = denied || error == EACCES;
    start = end + 1;
  }
  return os_error(denied ? EACCES : ENOENT);
}

// Starts the child through `start` while the calling thread is pinned to the command's CPU.
// The child inherits the thread's CPUs when it is created; set afterwards, a pin would come
// too late for whatever the child started at once.
template <typename Start>
Result<pid_t> on_command_cpu(const ChildCommand& command, Start start) {
  std::optional<ThreadPin> pin;
  if (command.cpu) {
    Result<ThreadPin> pinned = ThreadPin::to(*command.cpu);
    if (!pinned.ok()) {
      return Error{pinned.error()};
    }
    pin.emplace(std::move(pinned.value()));
  }
  return start();
}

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

Result<CapturedChild> start_captured(const ChildCommand& command, const StartGate& may_start) {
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
  if (may_start && !may_start()) {
    return CapturedChild();
  }
  const Result<pid_t> pid =
      on_command_cpu(command, [&] { return spawn(posix_spawn, command, setup); });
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
  return on_command_cpu(command, [&] {
    if (command.arguments.empty() || command.arguments[0].find('/') != std::string::npos ||
        !command.environment) {
      return spawn(posix_spawnp, command, setup);
    }
    return spawn_through_path(command, setup);
  });
}

}  // namespace sorvik
