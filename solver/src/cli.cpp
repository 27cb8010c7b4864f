/*
 * Turns the four command line arguments and two environment values into an Options record, or into
 * an error holding the reason and the usage text. Arguments are checked in order of position, then
 * the environment values, and the first failure ends the parse. Numbers go through parse_unsigned,
 * while method names are matched against what method_name prints, so reading and printing share
 * one spelling.
 */
#include "cli.h"

namespace dravon {

namespace {

// GES_THREADS is accepted up to this value; anything larger is almost certainly a typo.
constexpr std::uint64_t kMaxThreads = 1024;

Result<Options> usage_error(const std::string& reason) {
  return Error{"dravon: " + reason + "\n" + usage_text()};
}

}  // namespace

// The switch has no default, so a compiler can warn when a new enumerator lacks a case; the return
// after it serves values outside the enumeration.
std::string_view method_name(Method method) {
  switch (method) {
    case Method::kLegacy:
      return "legacy";
    case Method::kLu2006:
      return "lu2006";
    case Method::kRopke2006:
      return "ropke2006";
    case Method::kCluster2004:
      return "cluster2004";
    case Method::kHosny2012:
      return "hosny2012";
  }
  return "legacy";
}

// The match is exact and case-sensitive. A method missing from kAllMethods cannot be selected,
// even if method_name knows it.
std::optional<Method> method_from_name(std::string_view name) {
  for (Method method : kAllMethods) {
    if (method_name(method) == name) {
      return method;
    }
  }
  return std::nullopt;
}

// The method names are written out here by hand, so a new method must be added to this text as
// well.
std::string usage_text() {
  return "usage: dravon INSTANCE TIME_LIMIT_SECONDS SEED METHOD\n"
         "  INSTANCE            Li & Lim instance file\n"
         "  TIME_LIMIT_SECONDS  unsigned integer\n"
         "  SEED                unsigned 64-bit integer\n"
         "  METHOD              legacy | lu2006 | ropke2006 | cluster2004 | hosny2012\n"
         "environment:\n"
         "  GES_THREADS            positive integer, default 1 (the search uses one thread)\n"
         "  DRAVON_MAX_ITERATIONS  unsigned integer: stop after that many main iterations\n";
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  // Without this test the loop would not run and an empty text would read as 0.
  if (text.empty()) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // The test comes before the multiplication because unsigned arithmetic wraps silently. The
    // maximum is 18446744073709551615: after 1844674407370955161 a final digit 5 still passes,
    // while a 6 lowers the bound to 1844674407370955160 and is refused.
    if (value > (UINT64_MAX - digit) / 10) {
      return std::nullopt;
    }
    value = value * 10 + digit;
  }
  return value;
}

Result<Options> parse_options(const std::vector<std::string>& args, const char* ges_threads,
                              const char* max_iterations) {
  if (args.size() != 4) {
    return usage_error("expected 4 arguments, got " + std::to_string(args.size()));
  }
  Options options;
  options.instance_path = args[0];
  if (options.instance_path.empty()) {
    return usage_error("the instance path is empty");
  }
  const std::optional<std::uint64_t> limit = parse_unsigned(args[1]);
  if (!limit) {
    return usage_error("time limit '" + args[1] + "' is not an unsigned integer");
  }
  options.time_limit_seconds = *limit;
  const std::optional<std::uint64_t> seed = parse_unsigned(args[2]);
  if (!seed) {
    return usage_error("seed '" + args[2] + "' is not an unsigned 64-bit integer");
  }
  options.seed = *seed;
  const std::optional<Method> method = method_from_name(args[3]);
  if (!method) {
    return usage_error("unknown method '" + args[3] + "'");
  }
  options.method = *method;
  // An empty variable is treated like an unset one: shells and CI files produce
  // "VAR=" far more often than anyone means zero by it.
  if (ges_threads != nullptr && *ges_threads != '\0') {
    const std::optional<std::uint64_t> threads = parse_unsigned(ges_threads);
    // The range is tested on the 64-bit value, so the cast to int below cannot cut anything off.
    if (!threads || *threads == 0 || *threads > kMaxThreads) {
      return usage_error(std::string("GES_THREADS='") + ges_threads + "' is not an integer in 1.." +
                         std::to_string(kMaxThreads));
    }
    options.threads = static_cast<int>(*threads);
  }
  if (max_iterations != nullptr && *max_iterations != '\0') {
    const std::optional<std::uint64_t> budget = parse_unsigned(max_iterations);
    if (!budget) {
      return usage_error(std::string("DRAVON_MAX_ITERATIONS='") + max_iterations +
                         "' is not an unsigned integer");
    }
    // A budget of 0 is accepted and differs from an unset one, which leaves the optional empty.
    options.max_iterations = *budget;
  }
  return options;
}

}  // namespace dravon
