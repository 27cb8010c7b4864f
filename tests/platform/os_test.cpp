#include "platform/os.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sorvik {
namespace {

TEST(OsError, DescriptionThenNumber) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
  EXPECT_EQ(os_error_text(EPIPE), "Broken pipe (os error 32)");
}

TEST(OnlineProcessors, AgreesWithTheSystem) {
  EXPECT_EQ(online_processors(), static_cast<std::uint64_t>(sysconf(_SC_NPROCESSORS_ONLN)));
}

}  // namespace
}  // namespace sorvik
