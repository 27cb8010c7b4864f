/*
 * Feeds parse_options a table of bad argument lists, then valid ones. The thread count and
 * iteration budget are passed in as C strings, so the tests never touch the process environment. A
 * rejection is recognised by a fragment of its error text, an acceptance by the fields of the
 * resulting Options.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli.h"

namespace dravon {
namespace {

// A null threads or budget stands for an unset variable. The expected text is only a fragment, so
// the rest of the message may change freely.
struct BadArguments {
  std::string name;
  std::vector<std::string> args;
  const char* threads;
  const char* budget;
  std::string expected;
};

// The rows with '+5' and ' 5' matter because standard conversions such as strtoull accept both;
// the parser has to be stricter. The seed 18446744073709551616 is 2^64, one more than 64 bits can
// hold.
TEST(CommandLine, RejectsBadArgumentsWithUsage) {
  const std::vector<BadArguments> cases = {
      {"no arguments", {}, nullptr, nullptr, "expected 4 arguments, got 0"},
      {"three arguments", {"a.txt", "10", "42"}, nullptr, nullptr, "expected 4 arguments, got 3"},
      {"five arguments",
       {"a.txt", "10", "42", "legacy", "x"},
       nullptr,
       nullptr,
       "expected 4 arguments, got 5"},
      {"empty path", {"", "10", "42", "legacy"}, nullptr, nullptr, "instance path is empty"},
      {"negative time limit", {"a.txt", "-1", "42", "legacy"}, nullptr, nullptr, "time limit '-1'"},
      {"fractional time limit",
       {"a.txt", "1.5", "42", "legacy"},
       nullptr,
       nullptr,
       "time limit '1.5'"},
      {"signed time limit", {"a.txt", "+5", "42", "legacy"}, nullptr, nullptr, "time limit '+5'"},
      {"time limit with blank",
       {"a.txt", " 5", "42", "legacy"},
       nullptr,
       nullptr,
       "time limit ' 5'"},
      {"empty time limit", {"a.txt", "", "42", "legacy"}, nullptr, nullptr, "time limit ''"},
      {"seed with letters", {"a.txt", "10", "4x2", "legacy"}, nullptr, nullptr, "seed '4x2'"},
      {"seed above 64 bits",
       {"a.txt", "10", "18446744073709551616", "legacy"},
       nullptr,
       nullptr,
       "seed '18446744073709551616'"},
      {"negative seed", {"a.txt", "10", "-3", "legacy"}, nullptr, nullptr, "seed '-3'"},
      {"unknown method",
       {"a.txt", "10", "42", "greedy"},
       nullptr,
       nullptr,
       "unknown method 'greedy'"},
      {"method in capitals",
       {"a.txt", "10", "42", "LEGACY"},
       nullptr,
       nullptr,
       "unknown method 'LEGACY'"},
      {"zero threads", {"a.txt", "10", "42", "legacy"}, "0", nullptr, "GES_THREADS='0'"},
      {"threads not a number",
       {"a.txt", "10", "42", "legacy"},
       "two",
       nullptr,
       "GES_THREADS='two'"},
      {"budget not a number",
       {"a.txt", "10", "42", "legacy"},
       nullptr,
       "lots",
       "DRAVON_MAX_ITERATIONS='lots'"},
  };
  for (const BadArguments& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Options> parsed = parse_options(c.args, c.threads, c.budget);
    // Stops the whole test at the first row wrongly accepted, since the checks below read an error
    // that would not be there.
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error().find(c.expected), std::string::npos) << parsed.error();
    EXPECT_NE(parsed.error().find("usage: dravon INSTANCE TIME_LIMIT_SECONDS SEED METHOD"),
              std::string::npos);
  }
}

TEST(CommandLine, ReadsValidArgumentsAndEnvironment) {
  // This seed is 2^64 - 1, the largest that fits, and so the neighbour of the rejected one above.
  const Result<Options> parsed =
      parse_options({"inst/lc101.txt", "10", "18446744073709551615", "cluster2004"}, "2", "500");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.value().instance_path, "inst/lc101.txt");
  EXPECT_EQ(parsed.value().time_limit_seconds, 10U);
  EXPECT_EQ(parsed.value().seed, 18446744073709551615ULL);
  EXPECT_EQ(parsed.value().method, Method::kCluster2004);
  EXPECT_EQ(parsed.value().threads, 2);
  // Must come before the dereference below, which is undefined on an empty optional.
  ASSERT_TRUE(parsed.value().max_iterations.has_value());
  EXPECT_EQ(*parsed.value().max_iterations, 500U);
}

TEST(CommandLine, DefaultsWhenEnvironmentUnsetOrEmpty) {
  // The cast gives both list elements the type const char*; with a bare nullptr the loop's list
  // type could not be deduced.
  for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(unset == nullptr ? "unset" : "empty");
    // Zero is a valid time limit and a valid seed, unlike a zero thread count.
    const Result<Options> parsed = parse_options({"a.txt", "0", "0", "legacy"}, unset, unset);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value().threads, 1);
    EXPECT_FALSE(parsed.value().max_iterations.has_value());
    EXPECT_EQ(parsed.value().time_limit_seconds, 0U);
  }
}

TEST(CommandLine, KnowsEveryMethodByName) {
  // A round trip from method to name and back, so a method added to kAllMethods is covered without
  // a new row.
  for (const Method method : kAllMethods) {
    SCOPED_TRACE(std::string(method_name(method)));
    const Result<Options> parsed =
        parse_options({"a.txt", "1", "1", std::string(method_name(method))}, nullptr, nullptr);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value().method, method);
  }
}

}  // namespace
}  // namespace dravon
