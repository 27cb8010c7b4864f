/*
 * Checks how parse_args turns a command line into settings, an error or a help request, and what
 * it writes to the stream it is given. The tests go mostly through parse, which puts a program
 * name in front and captures the printed text, and parse_ok, which also demands success and
 * silence. Most tests run a table of argument lists through one of the two. The help text is
 * compared on its own as well, so a changed default or option has to be updated here in more than
 * one place.
 */
#include "benchmark/options.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/os.h"

namespace sorvik {
namespace {

// Keeps the outcome next to the printed text, because a test has to see that errors and successes
// print nothing while help prints exactly its text.
struct Parsed {
  ParsedArguments outcome;
  std::string printed;
};

Parsed parse(std::vector<std::string> tail) {
  // parse_args expects the program name as the first element, as in argv. The help tests rely on
  // this exact name when they compare the printed text.
  tail.insert(tail.begin(), "benchmark_sorvik");
  std::ostringstream out;
  ParsedArguments outcome = parse_args(tail, out);
  return {std::move(outcome), out.str()};
}

// For argument lists that must succeed. An error is recorded as a failure and default Args come
// back, so the caller's own checks still run and may fail too. A help outcome fails the
// EXPECT_TRUE, and std::get then throws std::bad_variant_access.
Args parse_ok(const std::vector<std::string>& tail) {
  Parsed parsed = parse(tail);
  if (const Error* error = std::get_if<Error>(&parsed.outcome)) {
    // ADD_FAILURE is used because the fatal gtest macros return without a value and so do not
    // compile in a function that returns Args.
    ADD_FAILURE() << "unexpected error: " << error->message;
    return {};
  }
  EXPECT_TRUE(std::holds_alternative<Args>(parsed.outcome));
  EXPECT_EQ(parsed.printed, "");
  return std::get<Args>(parsed.outcome);
}

TEST(ParseArgs, DefaultsWithoutOptions) {
  const Args args = parse_ok({});
  EXPECT_TRUE(args.instances.empty());
  EXPECT_TRUE(args.groups.empty());
  EXPECT_EQ(args.time_limit, 300u);
  EXPECT_EQ(args.base_seed, 42u);
  EXPECT_EQ(args.seed_mode, SeedMode::kOffset);
  // The default depends on the machine, so it is compared with default_jobs() and not with a
  // number.
  EXPECT_EQ(args.jobs, default_jobs());
  EXPECT_EQ(args.bin, "target/release/dravon");
  EXPECT_FALSE(args.release);
  EXPECT_EQ(args.bks_file, "instances/bks_all.txt");
  EXPECT_EQ(args.initial_method, "legacy");
}

TEST(ParseArgs, DefaultJobsIsTheOnlineProcessorCount) {
  const std::uint64_t online = online_processors();
  // A processor count of 0 must still give one worker.
  EXPECT_EQ(default_jobs(), online == 0 ? 1 : online);
}

TEST(ParseArgs, ErrorMessages) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // Numbers must be whole and unsigned: 18446744073709551616 is 2^64, one more than a 64-bit value
  // holds. An option that needs one value takes whatever comes next, so "--seed --jobs 4"
  // complains about the seed value '--jobs'. A list option does not: in "--instances --groups LC1"
  // the list ends at "--groups" with nothing in it. An option name must match exactly, so neither
  // "--time-limit=60" nor "--HELP" is known.
  const Case cases[] = {
      {{"LC1"}, "unknown argument 'LC1'. Use --help"},
      {{"--"}, "unknown argument '--'. Use --help"},
      {{"-H"}, "unknown argument '-H'. Use --help"},
      {{"--HELP"}, "unknown argument '--HELP'. Use --help"},
      {{"--time-limit=60"}, "unknown argument '--time-limit=60'. Use --help"},
      {{"--jobs4"}, "unknown argument '--jobs4'. Use --help"},
      {{""}, "unknown argument ''. Use --help"},
      {{"--instances"}, "--instances requires at least one value"},
      {{"--groups"}, "--groups requires at least one value"},
      {{"--groups", "--release"}, "--groups requires at least one value"},
      {{"--instances", "--groups", "LC1"}, "--instances requires at least one value"},
      {{"--time-limit"}, "missing value for --time-limit"},
      {{"--seed"}, "missing value for --seed"},
      {{"--seed-mode"}, "missing value for --seed-mode"},
      {{"--jobs"}, "missing value for --jobs"},
      {{"--bin"}, "missing value for --bin"},
      {{"--bks-file"}, "missing value for --bks-file"},
      {{"--initial-method"}, "missing value for --initial-method"},
      {{"--time-limit", "-5"}, "invalid --time-limit '-5'"},
      {{"--time-limit", "1.5"}, "invalid --time-limit '1.5'"},
      {{"--seed", "18446744073709551616"}, "invalid --seed '18446744073709551616'"},
      {{"--seed", "--jobs", "4"}, "invalid --seed '--jobs'"},
      {{"--seed", " 1"}, "invalid --seed ' 1'"},
      {{"--jobs", "x"}, "invalid --jobs 'x'"},
      {{"--jobs", "-1"}, "invalid --jobs '-1'"},
      {{"--jobs", ""}, "invalid --jobs ''"},
      {{"--jobs", "+"}, "invalid --jobs '+'"},
      {{"--seed-mode", "random"}, "invalid --seed-mode 'random', expected offset|fixed"},
      {{"--seed-mode", ""}, "invalid --seed-mode '', expected offset|fixed"},
      {{"--initial-method", "ropke-2006"},
       "invalid --initial-method 'ropke-2006', expected "
       "legacy|lu2006|ropke2006|cluster2004|hosny2012"},
      {{"--initial-method", ""},
       "invalid --initial-method '', expected legacy|lu2006|ropke2006|cluster2004|hosny2012"},
      // Only A-Z fold: a dotted capital I is not "i".
      {{"--initial-method", "LEGACY\xC4\xB0"},
       "invalid --initial-method 'LEGACY\xC4\xB0', expected "
       "legacy|lu2006|ropke2006|cluster2004|hosny2012"},
      // The first error wins, and stops parsing before a later help.
      {{"--jobs", "x", "--help"}, "invalid --jobs 'x'"},
      {{"--seed", "abc", "-h"}, "invalid --seed 'abc'"},
      {{"--jobs", "x", "--seed", "y"}, "invalid --jobs 'x'"},
      {{"--bogus", "--jobs", "x"}, "unknown argument '--bogus'. Use --help"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const Parsed parsed = parse(c.arguments);
    const Error* error = std::get_if<Error>(&parsed.outcome);
    // Fatal, because the next check dereferences the pointer. It ends the whole test, so later
    // cases do not run after it.
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message, c.message);
    // The message travels in the returned Error; nothing may reach the output stream.
    EXPECT_EQ(parsed.printed, "");
  }
}

TEST(ParseArgs, NumbersAndChoices) {
  struct Case {
    std::vector<std::string> arguments;
    std::uint64_t time_limit;
    std::uint64_t seed;
    std::uint64_t jobs;
    SeedMode mode;
    std::string method;
  };
  // Each case passes --jobs, since the default would make the expected number depend on the
  // machine. Zero jobs become 1, while a zero time limit or seed stays 0. A leading plus and
  // leading zeros are accepted, so "007" is 7. Modes and methods match in any letter case, and
  // short names map to full ones: "Ropke" gives "ropke2006", "BEST2012" gives "hosny2012".
  const Case cases[] = {
      {{"--jobs", "0"}, 300, 42, 1, SeedMode::kOffset, "legacy"},
      {{"--jobs", "+8"}, 300, 42, 8, SeedMode::kOffset, "legacy"},
      {{"--jobs", "007"}, 300, 42, 7, SeedMode::kOffset, "legacy"},
      {{"--time-limit", "0", "--seed", "0", "--jobs", "2"}, 0, 0, 2, SeedMode::kOffset, "legacy"},
      {{"--seed", "18446744073709551615", "--jobs", "1"},
       300,
       18446744073709551615ULL,
       1,
       SeedMode::kOffset,
       "legacy"},
      {{"--seed-mode", "FIXED", "--jobs", "1"}, 300, 42, 1, SeedMode::kFixed, "legacy"},
      {{"--seed-mode", "fixed", "--seed-mode", "Offset", "--jobs", "1"},
       300,
       42,
       1,
       SeedMode::kOffset,
       "legacy"},
      {{"--initial-method", "Ropke", "--jobs", "1"}, 300, 42, 1, SeedMode::kOffset, "ropke2006"},
      {{"--initial-method", "BEST2012", "--jobs", "1"}, 300, 42, 1, SeedMode::kOffset, "hosny2012"},
      {{"--initial-method", "cluster", "--jobs", "1"},
       300,
       42,
       1,
       SeedMode::kOffset,
       "cluster2004"},
      {{"--initial-method", "hosny", "--jobs", "1"}, 300, 42, 1, SeedMode::kOffset, "hosny2012"},
      {{"--initial-method", "LU2006", "--jobs", "1"}, 300, 42, 1, SeedMode::kOffset, "lu2006"},
      // A later value replaces an earlier one.
      {{"--time-limit", "10", "--time-limit", "20", "--jobs", "3", "--jobs", "0"},
       20,
       42,
       1,
       SeedMode::kOffset,
       "legacy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const Args args = parse_ok(c.arguments);
    EXPECT_EQ(args.time_limit, c.time_limit);
    EXPECT_EQ(args.base_seed, c.seed);
    EXPECT_EQ(args.jobs, c.jobs);
    EXPECT_EQ(args.seed_mode, c.mode);
    EXPECT_EQ(args.initial_method, c.method);
  }
}

TEST(ParseArgs, ListOptionsEndAtDoubleDash) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> instances;
    std::vector<std::string> groups;
  };
  // Inside a list "-h" is an ordinary value and does not ask for help. Repeating a list option
  // appends, even with another option in between: "--groups LC1 --release --groups LR1" gives LC1
  // and LR1. Values are stored as typed, including an empty one and one with spaces around it.
  const Case cases[] = {
      {{"--instances", "lc101", "-h", "lr101"}, {"lc101", "-h", "lr101"}, {}},
      {{"--instances", "lc101", "--groups", "LC1"}, {"lc101"}, {"LC1"}},
      {{"--instances", "a", "--instances", "b"}, {"a", "b"}, {}},
      {{"--groups", "", "-", " all ", "*_8_*"}, {}, {"", "-", " all ", "*_8_*"}},
      {{"--groups", "LC1", "--release", "--groups", "LR1"}, {}, {"LC1", "LR1"}},
      // A single "-" does not end a list; "--" followed by anything does.
      {{"--instances", "-x", "--jobs", "1"}, {"-x"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const Args args = parse_ok(c.arguments);
    EXPECT_EQ(args.instances, c.instances);
    EXPECT_EQ(args.groups, c.groups);
  }
}

TEST(ParseArgs, OneValueOptionsTakeTheNextArgumentWhateverItIs) {
  // "--release" is consumed here as the path, so the flag itself stays off.
  Args args = parse_ok({"--bin", "--release"});
  EXPECT_EQ(args.bin, "--release");
  EXPECT_FALSE(args.release);

  // An empty path is accepted, unlike an empty number or mode. Giving the flag twice is the same
  // as giving it once.
  args = parse_ok({"--bin", "", "--bks-file", "/tmp/b.txt", "--release", "--release"});
  EXPECT_EQ(args.bin, "");
  EXPECT_EQ(args.bks_file, "/tmp/b.txt");
  EXPECT_TRUE(args.release);

  args = parse_ok({"--bin", "/opt/solver", "--bin", "bin/solver"});
  EXPECT_EQ(args.bin, "bin/solver");
}

TEST(ParseArgs, HelpEndsParsing) {
  struct Case {
    std::vector<std::string> arguments;
  };
  // Arguments are read from left to right, so help wins over a bad argument that follows it: "-h
  // --seed abc" shows help, whereas "--seed abc -h" is an error. Valid options before it, as in
  // "--jobs 4 --help", are dropped.
  const Case cases[] = {
      {{"-h"}},
      {{"--help"}},
      {{"--jobs", "4", "--help"}},
      {{"-h", "--seed", "abc"}},
      {{"--help", "--bogus"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const Parsed parsed = parse(c.arguments);
    EXPECT_TRUE(std::holds_alternative<HelpShown>(parsed.outcome));
    EXPECT_EQ(parsed.printed, help_text("benchmark_sorvik"));
  }
}

TEST(ParseArgs, HelpNamesTheProgramAsInvoked) {
  std::ostringstream out;
  // Calls parse_args directly, because parse would put its own program name in front.
  parse_args({"./build/benchmark_sorvik", "-h"}, out);
  EXPECT_EQ(out.str().substr(0, out.str().find('\n')), "Usage: ./build/benchmark_sorvik [options]");

  std::ostringstream empty_out;
  // A list without even a program name must be tolerated and print nothing.
  parse_args({}, empty_out);
  EXPECT_EQ(empty_out.str(), "");
  // The first 32 characters end just before the closing bracket: 7 for "Usage: ", 16 for the name
  // and 9 for " [options".
  EXPECT_EQ(help_text("benchmark_sorvik").substr(0, 32), "Usage: benchmark_sorvik [options");
}

TEST(ParseArgs, HelpTextByteForByte) {
  // The defaults shown here repeat those in DefaultsWithoutOptions. The text is written out in
  // full, so a default changed in one place makes a test fail until the other follows.
  EXPECT_EQ(
      help_text("bs"),
      "Usage: bs [options]\n"
      "\n"
      "Options:\n"
      "  --instances <list...>    Specific instances (name, stem, or path)\n"
      "  --groups <list...>       Groups/patterns: LC1 LR2 LRC1 ALL '*_8_*'\n"
      "  --time-limit <seconds>   Per-instance time limit (default: 300)\n"
      "  --seed <int>             Base seed (default: 42)\n"
      "  --seed-mode <mode>       offset|fixed (default: offset)\n"
      "  --jobs <int>             Parallel workers (default: CPU cores)\n"
      "  --bin <path>             Solver binary (default: target/release/dravon)\n"
      "  --release                Build release binary if missing\n"
      "  --bks-file <path>        BKS file (default: instances/bks_all.txt)\n"
      "  --initial-method <mode>  legacy|lu2006|ropke2006|cluster2004|hosny2012 (default: legacy)\n"
      "  -h, --help               Show this help\n");
}

}  // namespace
}  // namespace sorvik
