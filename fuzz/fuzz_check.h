#pragma once

// The one way a fuzz target reports a broken property: a message naming the property, then
// abort(), which libFuzzer records as a crash together with the input that caused it.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace sorvik_fuzz {

[[noreturn]] inline void fail(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, condition);
  std::abort();
}

// Two parsed doubles are the same result when their bits agree, any NaN matching any NaN: a
// parser may not turn -0 into 0, but NaN payloads are nobody's business.
inline bool same_double(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) {
    return std::isnan(a) && std::isnan(b);
  }
  return a == b && std::signbit(a) == std::signbit(b);
}

inline bool same_double(const std::optional<double>& a, const std::optional<double>& b) {
  if (!a || !b) {
    return !a && !b;
  }
  return same_double(*a, *b);
}

}  // namespace sorvik_fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::sorvik_fuzz::fail(#condition, __FILE__, __LINE__))
