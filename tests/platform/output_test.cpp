#include "platform/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "platform/fd.h"
#include "scratch.h"

namespace sorvik {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr milliseconds kIdle{200};

// The two ends of one kind of descriptor that standard output may be.
struct Ends {
  UniqueFd write;
  UniqueFd read;
};

Ends small_pipe() {
  int ends[2];
  EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
  // One page: what is left of a report is many times what the pipe holds.
  EXPECT_EQ(fcntl(ends[1], F_SETPIPE_SZ, 4096), 4096);
  return Ends{UniqueFd(ends[1]), UniqueFd(ends[0])};
}

Ends stream_socket() {
  int ends[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  return Ends{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

// The terminal side of a pseudo-terminal, read from its other side. Left as a terminal starts,
// turning each line feed into two bytes: then poll may say there is room and a blocking write
// still wait, in the middle, for the reader.
Ends terminal() {
  UniqueFd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  EXPECT_TRUE(master.valid());
  EXPECT_EQ(grantpt(master.get()), 0);
  EXPECT_EQ(unlockpt(master.get()), 0);
  char name[128];
  EXPECT_EQ(ptsname_r(master.get(), name, sizeof name), 0);
  UniqueFd slave(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  EXPECT_TRUE(slave.valid());
  return Ends{std::move(slave), std::move(master)};
}

const struct Kind {
  const char* name;
  Ends (*make)();
} kKinds[] = {{"pipe", small_pipe}, {"socket", stream_socket}, {"terminal", terminal}};

// Lines of text, as a report has, `bytes` long.
std::string report_of(std::size_t bytes) {
  std::string report;
  while (report.size() < bytes) {
    report += std::to_string(report.size()) + std::string(72, '-') + "\n";
  }
  return report;
}

// What the reader got, without the carriage return a terminal adds before each line feed.
std::string as_written(const Kind& kind, std::string got) {
  if (kind.make == terminal) {
    std::erase(got, '\r');
  }
  return got;
}

bool wait_readable(int fd) {
  pollfd polled{fd, POLLIN, 0};
  return poll(&polled, 1, 10'000) == 1;
}

// Until the thread `tid` of this process sleeps in poll (what the kernel says it is in: the
// number of the call, or "running"); false when it does not within 10 s.
bool wait_until_in_poll(pid_t tid) {
  const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
  const auto deadline = steady_clock::now() + std::chrono::seconds(10);
  while (steady_clock::now() < deadline) {
    long call = -1;
    std::ifstream(path) >> call;
#ifdef SYS_poll
    if (call == SYS_poll) {
      return true;
    }
#endif
    if (call == SYS_ppoll) {
      return true;
    }
    std::this_thread::sleep_for(milliseconds(1));
  }
  return false;
}

TEST(FdStreamBuf, GivesUpOnAReaderThatTakesNothingOnceAsked) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    Ends ends = kind.make();
    FdStreamBuf buffer(ends.write.get());
    ASSERT_TRUE(buffer.prepare_giving_up().ok());
    std::ostream out(&buffer);
    // Far more than any of them holds, so that the writer waits for its reader.
    const std::string report = report_of(4 << 20);
    std::promise<pid_t> writer;
    std::future<bool> written = std::async(std::launch::async, [&] {
      writer.set_value(gettid());
      out << report << std::flush;
      return out.good();
    });
    // The report has begun, and its writer waits for the reader, which never reads: asking it
    // to give up must wake it.
    ASSERT_TRUE(wait_readable(ends.read.get()));
    ASSERT_TRUE(wait_until_in_poll(writer.get_future().get()));
    const auto asked = steady_clock::now();
    buffer.give_up_after(kIdle);
    ASSERT_EQ(written.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto waited = steady_clock::now() - asked;
    EXPECT_FALSE(written.get());
    EXPECT_TRUE(buffer.gave_up());
    EXPECT_EQ(buffer.error(), 0);
    EXPECT_GE(waited, kIdle);
    EXPECT_LT(waited, kIdle + std::chrono::seconds(1));
    // Nothing more is written after giving up, not even what a later flush would send.
    out.clear();
    out << "more" << std::flush;
    EXPECT_FALSE(out.good());
  }
}

TEST(FdStreamBuf, AReaderThatKeepsTakingGetsEverythingHoweverLongItTakes) {
  const std::string report = report_of(512 << 10);
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    Ends ends = kind.make();
    FdStreamBuf buffer(ends.write.get());
    ASSERT_TRUE(buffer.prepare_giving_up().ok());
    buffer.give_up_after(kIdle);
    std::ostream out(&buffer);
    std::future<bool> written = std::async(std::launch::async, [&] {
      out << report << std::flush;
      return out.good();
    });
    // A slow reader, never idle for long, whose whole read takes many times the idle time.
    std::string got;
    const auto started = steady_clock::now();
    while (got.size() < report.size() && wait_readable(ends.read.get())) {
      char piece[4096];
      const ssize_t n = read(ends.read.get(), piece, sizeof piece);
      ASSERT_GT(n, 0);
      got += as_written(kind, std::string(piece, static_cast<std::size_t>(n)));
      std::this_thread::sleep_for(milliseconds(10));
    }
    EXPECT_GT(steady_clock::now() - started, 2 * kIdle);
    ASSERT_EQ(written.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(written.get());
    EXPECT_FALSE(buffer.gave_up());
    EXPECT_EQ(got, report);
  }
}

// The write calls this process has made so far, as the kernel counts them; none when it does
// not keep the count.
std::optional<long> writes_made() {
  std::ifstream io("/proc/self/io");
  std::string field;
  long value = 0;
  while (io >> field >> value) {
    if (field == "syscw:") {
      return value;
    }
  }
  return std::nullopt;
}

TEST(FdStreamBuf, ARegularFileTakesAReportWholeInOneWriteEvenWithGivingUpArmed) {
  const test_support::ScratchDir scratch;
  const std::string path = scratch / "report";
  UniqueFd file(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  ASSERT_TRUE(file.valid());
  FdStreamBuf buffer(file.get());
  ASSERT_TRUE(buffer.prepare_giving_up().ok());
  // Armed with no idle time at all: a file has no reader to wait for, so nothing is given up.
  buffer.give_up_after(milliseconds(0));
  std::ostream out(&buffer);
  const std::string report = report_of(4 << 20);
  const std::optional<long> before = writes_made();
  if (!before) {
    GTEST_SKIP() << "the kernel keeps no count of write calls in /proc/self/io";
  }
  out << "head\n" << report << std::flush;
  const std::optional<long> after = writes_made();
  ASSERT_TRUE(after.has_value());
  // What was buffered, then the report itself: two writes, where pieces of PIPE_BUF would take a
  // thousand. The count is the whole process's, and the sanitizers probe memory with small writes
  // of their own, so a few more are allowed.
  EXPECT_LE(*after - *before, 16);
  EXPECT_TRUE(out.good());
  EXPECT_FALSE(buffer.gave_up());
  EXPECT_EQ(buffer.error(), 0);
  EXPECT_EQ(test_support::read_file(path), "head\n" + report);
}

// Lowers the limit of open files to the descriptors open now, so that no other can be opened,
// until it goes out of scope.
class NoMoreFiles {
 public:
  NoMoreFiles() {
    getrlimit(RLIMIT_NOFILE, &before_);
    // The lowest free descriptor: every one below it is open.
    const int lowest_free = fcntl(0, F_DUPFD_CLOEXEC, 0);
    close(lowest_free);
    rlimit lowered = before_;
    lowered.rlim_cur = static_cast<rlim_t>(lowest_free);
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  }
  ~NoMoreFiles() { setrlimit(RLIMIT_NOFILE, &before_); }
  NoMoreFiles(const NoMoreFiles&) = delete;
  NoMoreFiles& operator=(const NoMoreFiles&) = delete;

 private:
  rlimit before_{};
};

TEST(FdStreamBuf, PreparingToGiveUpFailsWithTheTextTheProgramPrints) {
  Ends ends = small_pipe();
  FdStreamBuf buffer(ends.write.get());
  Result<Done> prepared = Done{};
  {
    const NoMoreFiles limit;
    prepared = buffer.prepare_giving_up();
  }
  ASSERT_FALSE(prepared.ok());
  EXPECT_EQ(prepared.error(), "failed to watch for signals: Too many open files (os error 24)");
}

TEST(FdStreamBuf, AReaderThatWentAwayIsAnErrorEvenWhenGivingUp) {
  // As the program does: a vanished reader must be an error we report, not a signal.
  signal(SIGPIPE, SIG_IGN);
  Ends ends = small_pipe();
  ends.read.reset();
  FdStreamBuf buffer(ends.write.get());
  ASSERT_TRUE(buffer.prepare_giving_up().ok());
  buffer.give_up_after(kIdle);
  std::ostream out(&buffer);
  out << "line\n" << std::flush;
  EXPECT_FALSE(out.good());
  EXPECT_EQ(buffer.error(), EPIPE);
  EXPECT_FALSE(buffer.gave_up());
}

}  // namespace
}  // namespace sorvik
