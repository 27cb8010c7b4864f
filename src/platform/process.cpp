#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "platform/os.h"

extern char** environ;

namespace sorvik {

namespace {

Error system_error(int errnum) { return Error{os_error_text(errnum)}; }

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
    sigset_t empty;
    sigemptyset(&empty);
    if (attributes_ready_) {
      note(posix_spawnattr_setsigdefault(&attributes_, &defaults));
      note(posix_spawnattr_setsigmask(&attributes_, &empty));
      note(posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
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
// its return value, since glibc waits for the child to exec.
Result<pid_t> spawn(Spawner spawner, const ChildCommand& command, const SpawnSetup& setup) {
  if (setup.error() != 0) {
    return system_error(setup.error());
  }
  if (command.arguments.empty()) {
    return system_error(EINVAL);
  }
  const std::vector<char*> argv = c_strings(command.arguments);
  std::vector<char*> own_environment;
  if (command.environment) {
    own_environment = c_strings(*command.environment);
  }
  char* const* envp = command.environment ? own_environment.data() : environ;
  pid_t pid = -1;
  const int error = spawner(&pid, argv[0], setup.actions(), setup.attributes(), argv.data(), envp);
  if (error != 0) {
    return system_error(error);
  }
  return pid;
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

std::vector<std::string> environment_with(std::string_view name, std::string_view value) {
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const bool same_name = text.size() > name.size() && text.substr(0, name.size()) == name &&
                           text[name.size()] == '=';
    if (!same_name) {
      environment.emplace_back(text);
    }
  }
  environment.push_back(std::string(name) + "=" + std::string(value));
  return environment;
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
  return spawn(posix_spawnp, command, setup);
}

Result<Done> drain_output(CapturedChild& child,
                          const std::function<void(int stream, std::string_view bytes)>& consume) {
  std::array<UniqueFd*, 2> ends = {&child.output, &child.error_output};
  std::array<pollfd, 2> polled{};
  int open_count = 0;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    polled[i] = pollfd{ends[i]->get(), POLLIN, 0};
    open_count += ends[i]->valid() ? 1 : 0;
  }
  // One pipe's worth per read: a full pipe is emptied in one call.
  std::array<char, 65536> buffer;
  while (open_count > 0) {
    if (poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      const int error = errno;
      child.output.reset();
      child.error_output.reset();
      return system_error(error);
    }
    for (std::size_t i = 0; i < ends.size(); ++i) {
      // POLLHUP and POLLERR come without POLLIN at end of file; the read then says so.
      if (polled[i].fd < 0 || polled[i].revents == 0) {
        continue;
      }
      const ssize_t got = read(polled[i].fd, buffer.data(), buffer.size());
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        continue;
      }
      if (got <= 0) {
        // A read error counts as the end of that stream: there is nothing better to do with
        // it, and closing our end keeps the child from blocking on a pipe nobody reads.
        ends[i]->reset();
        polled[i].fd = -1;
        --open_count;
        continue;
      }
      consume(static_cast<int>(i), std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
  }
  return Done{};
}

Result<ChildExit> wait_child(pid_t pid) {
  // waitpid would take 0 and -1 to mean "any child", which is never what a caller means.
  if (pid <= 0) {
    return system_error(ECHILD);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return system_error(errno);
    }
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
