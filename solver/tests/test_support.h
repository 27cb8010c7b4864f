#pragma once

#include <gtest/gtest.h>

#include <string>

#include "instance.h"
#include "phase_limits.h"

namespace dravon::testing {

// For steps whose time limit is beside the point of a test.
inline const Clock::time_point kNoDeadline = Clock::time_point::max();

inline std::string data_path(const std::string& name) {
  return std::string(DRAVON_TEST_DATA_DIR) + "/" + name;
}

// Parses a fixture that the test author knows to be valid; a parse error fails the
// calling test with the message instead of crashing it.
inline Instance parse_fixture(const std::string& text) {
  Result<Instance> parsed = parse_instance(text, "fixture.txt");
  EXPECT_TRUE(parsed.ok()) << parsed.error();
  return parsed.ok() ? std::move(parsed.value()) : Instance{};
}

inline Instance load_lc101() {
  Result<Instance> parsed = read_instance(data_path("lc101.txt"));
  EXPECT_TRUE(parsed.ok()) << parsed.error();
  return parsed.ok() ? std::move(parsed.value()) : Instance{};
}

}  // namespace dravon::testing
