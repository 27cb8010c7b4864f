/*
 * Checks the small wrappers around the operating system: the wording of errors, the processor
 * count, timestamps, a descriptor table private to one thread, and the host name. Error texts and
 * timestamps are compared with fixed strings, while facts about the machine are compared with a
 * direct system call. The expected error texts and numbers are those of Linux.
 */
#include "platform/os.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/fd.h"

namespace sorvik {
namespace {

TEST(OsError, DescriptionThenNumber) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
  EXPECT_EQ(os_error_text(EPIPE), "Broken pipe (os error 32)");
}

TEST(ThreadStartError, OneWordingWhateverTheLibraryThrew) {
  const struct {
    const char* what;
    // Exceptions of unrelated types fit in one table as exception_ptr; each is thrown again below
    // and caught through std::exception, their common base.
    std::exception_ptr thrown;
    const char* expected;
  } cases[] = {
      {"generic", std::make_exception_ptr(std::system_error(EAGAIN, std::generic_category())),
       "failed to spawn thread: Resource temporarily unavailable (os error 11)"},
      {"system", std::make_exception_ptr(std::system_error(ENOMEM, std::system_category())),
       "failed to spawn thread: Cannot allocate memory (os error 12)"},
      // An error number of another category would name the wrong error; its own text is kept.
      {"future", std::make_exception_ptr(std::system_error(std::future_errc::no_state)), nullptr},
      {"not a system error", std::make_exception_ptr(std::runtime_error("out of luck")),
       "failed to spawn thread: out of luck"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      std::rethrow_exception(c.thrown);
    } catch (const std::exception& error) {
      // A null expectation stands for the prefix followed by the exception's own what(), whose
      // wording belongs to the standard library and so is not spelled out in the table.
      const std::string expected = c.expected != nullptr
                                       ? c.expected
                                       : std::string("failed to spawn thread: ") + error.what();
      EXPECT_EQ(thread_start_error(error), expected);
    }
  }
}

TEST(OnlineProcessors, AgreesWithTheSystem) {
  EXPECT_EQ(online_processors(), static_cast<std::uint64_t>(sysconf(_SC_NPROCESSORS_ONLN)));
}

TEST(UtcTimestamp, MillisecondsInUtcEvenBeforeTheEpoch) {
  using std::chrono::milliseconds;
  using std::chrono::system_clock;
  // At -1 ms the time must round down to the second before the epoch, giving 23:59:59 and .999;
  // rounding towards zero would leave second 0 with a negative fraction. The year 2000 case falls
  // on a leap day that a rule without the 400-year exception would miss.
  const struct {
    std::int64_t millis;
    const char* expected;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1'797'486'143'007, "2026-12-17T05:42:23.007Z"},
      {951'782'400'999, "2000-02-29T00:00:00.999Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.millis);
    EXPECT_EQ(utc_timestamp(system_clock::time_point(milliseconds(c.millis))), c.expected);
  }
}

TEST(UseOwnDescriptorTable, KeepsWhatWasOpenAndOpensApartFromTheProcess) {
#ifdef SORVIK_THREAD_SANITIZER
  GTEST_SKIP() << "threads share their descriptor table under ThreadSanitizer";
#endif
  const UniqueFd before(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(before.valid());
  // The thread only records its results, and the checks follow the join: a failed ASSERT inside
  // the lambda would leave the lambda, not the test.
  bool own = false;
  bool sees_before = false;
  int opened = -1;
  std::thread([&] {
    own = use_own_descriptor_table();
    sees_before = fcntl(before.get(), F_GETFD) != -1;
    opened = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  }).join();
  EXPECT_TRUE(own);
  EXPECT_TRUE(sees_before);
  ASSERT_GE(opened, 0);
  // Opened in the thread's table alone, which ended with the thread; in a shared table it
  // would still be open here.
  errno = 0;
  // errno is cleared first, so the EBADF checked next must come from this call.
  EXPECT_EQ(fcntl(opened, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST(HostName, IsTheSystemsName) {
  char name[256] = {};
  // One byte less than the buffer is offered, so the zeroed last byte ends the name even if it was
  // cut short.
  ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
  EXPECT_EQ(host_name(), name);
}

}  // namespace
}  // namespace sorvik
