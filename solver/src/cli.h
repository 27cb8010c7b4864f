#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace dravon {

// The construction heuristics a run can start from.
enum class Method { kLegacy, kLu2006, kRopke2006, kCluster2004, kHosny2012 };

inline constexpr Method kAllMethods[] = {Method::kLegacy, Method::kLu2006, Method::kRopke2006,
                                         Method::kCluster2004, Method::kHosny2012};

std::string_view method_name(Method method);
std::optional<Method> method_from_name(std::string_view name);

struct Options {
  std::string instance_path;
  std::uint64_t time_limit_seconds = 0;
  std::uint64_t seed = 0;
  Method method = Method::kLegacy;
  int threads = 1;                              // GES_THREADS; the search itself runs on one
  std::optional<std::uint64_t> max_iterations;  // DRAVON_MAX_ITERATIONS
};

std::string usage_text();

// Reads the positional arguments (without the program name) and the two environment
// variables, passed in as raw values (nullptr when unset) so the rules can be tested
// without touching the process environment.
Result<Options> parse_options(const std::vector<std::string>& args, const char* ges_threads,
                              const char* max_iterations);

// Strict unsigned decimal: digits only, no sign, no blanks, no overflow.
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

}  // namespace dravon
