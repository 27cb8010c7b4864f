// The number grammars, held against the standard library's own conversions, first on their
// own and then at every place where the harness reads a number from outside: the options, the
// SORVIK_KILL_AFTER setting, the table of best known solutions and the solver's output.

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "benchmark/options.h"
#include "benchmark/settings.h"
#include "benchmark/solver_output.h"
#include "core/bks.h"
#include "fuzz_check.h"
#include "platform/text.h"

namespace {

template <typename T>
std::optional<T> whole_from_chars(std::string_view text) {
  T value{};
  const char* end = text.data() + text.size();
  const std::from_chars_result result = std::from_chars(text.data(), end, value);
  if (result.ec != std::errc() || result.ptr != end) {
    return std::nullopt;
  }
  return value;
}

// from_chars reads no "+" of its own, and for unsigned types no sign at all.
std::optional<std::uint64_t> expected_u64(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
  }
  return whole_from_chars<std::uint64_t>(text);
}

std::optional<std::int32_t> expected_i32(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) {
      return std::nullopt;
    }
  }
  return whole_from_chars<std::int32_t>(text);
}

bool f64_grammar(std::string_view text) {
  static const std::regex grammar(
      "[+-]?(inf|infinity|nan|([0-9]+(\\.[0-9]*)?|\\.[0-9]+)(e[+-]?[0-9]+)?)",
      std::regex::icase | std::regex::optimize);
  return std::regex_match(text.begin(), text.end(), grammar);
}

void check_f64(std::string_view text, const std::optional<double>& parsed) {
  FUZZ_CHECK(parsed.has_value() == f64_grammar(text));
  if (!parsed) {
    return;
  }
  const bool negative = text.starts_with('-');
  std::string_view body = text;
  if (text.starts_with('+')) {
    body.remove_prefix(1);
  }
  double value = 0.0;
  const char* end = body.data() + body.size();
  const std::from_chars_result result = std::from_chars(body.data(), end, value);
  FUZZ_CHECK(result.ptr == end);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large reads as infinity and too small as zero, both keeping the sign.
    FUZZ_CHECK(std::isinf(*parsed) || *parsed == 0.0);
    FUZZ_CHECK(std::signbit(*parsed) == negative);
    return;
  }
  FUZZ_CHECK(result.ec == std::errc());
  FUZZ_CHECK(sorvik_fuzz::same_double(*parsed, value));
}

// No byte of White_Space and nothing that is not ASCII: such a text is one field, one token,
// as it stands, wherever it is put.
bool single_token(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || byte == ' ' || (byte >= '\t' && byte <= '\r')) {
      return false;
    }
  }
  return !text.empty();
}

void check_options(const std::string& text, const std::optional<std::uint64_t>& number) {
  for (const char* option : {"--time-limit", "--seed", "--jobs"}) {
    std::ostringstream out;
    const sorvik::ParsedArguments outcome =
        sorvik::parse_args({"benchmark_sorvik", option, text}, out);
    const sorvik::Args* args = std::get_if<sorvik::Args>(&outcome);
    FUZZ_CHECK((args != nullptr) == number.has_value());
    if (args == nullptr) {
      continue;
    }
    const std::string_view name = option;
    if (name == "--time-limit") {
      FUZZ_CHECK(args->time_limit == *number);
    } else if (name == "--seed") {
      FUZZ_CHECK(args->base_seed == *number);
    } else {
      FUZZ_CHECK(args->jobs == (*number == 0 ? 1 : *number));
    }
  }
}

void check_kill_after(const std::string& text, const std::optional<std::uint64_t>& number) {
  const sorvik::Result<sorvik::EnvironmentSettings> settings =
      sorvik::read_environment_settings({"SORVIK_KILL_AFTER=" + text}, "/project");
  if (text.empty()) {
    FUZZ_CHECK(settings.ok() && !settings.value().kill_after_s);
    return;
  }
  const bool usable = number && *number > 0;
  FUZZ_CHECK(settings.ok() == usable);
  if (usable) {
    FUZZ_CHECK(settings.value().kill_after_s == number);
  }
}

// The third field of a record; a decimal comma reads as a point.
void check_bks_distance(const std::string& text) {
  std::string with_point = text;
  for (char& c : with_point) {
    c = c == ',' ? '.' : c;
  }
  const std::optional<double> distance = sorvik::parse_f64(with_point);
  const sorvik::BksMap table = sorvik::parse_bks("LC101 7 " + text + "\n");
  const auto record = table.find("lc101");
  FUZZ_CHECK((record != table.end()) == distance.has_value());
  if (distance) {
    FUZZ_CHECK(record->second.vehicles == 7);
    FUZZ_CHECK(sorvik_fuzz::same_double(record->second.distance, *distance));
  }
}

void check_solver_output(const std::string& text) {
  const sorvik::SolverOutput vehicles = sorvik::parse_solver_output("Vehicles: " + text + "\n");
  FUZZ_CHECK(vehicles.vehicles == expected_i32(text));
  const sorvik::SolverOutput distance = sorvik::parse_solver_output("Distance:\t" + text);
  check_f64(text, distance.distance);
  const sorvik::SolverOutput iterations =
      sorvik::parse_solver_output("done " + text + " iterations in 2.0s\n");
  FUZZ_CHECK(iterations.main_iters == expected_u64(text));
  if (text.find_first_of(",=") == std::string::npos) {
    const sorvik::SolverOutput ges =
        sorvik::parse_solver_output("GES_TOTAL: runs=" + text + ", inner_iters=" + text + "\n");
    FUZZ_CHECK(ges.ges_runs == expected_u64(text));
    FUZZ_CHECK(ges.ges_inner_iters == expected_u64(text));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Numbers are short; a long input only slows the regular expression down.
  if (size > 256) {
    return 0;
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::uint64_t> u64 = sorvik::parse_u64(text);
  FUZZ_CHECK(u64 == expected_u64(text));
  FUZZ_CHECK(sorvik::parse_i32(text) == expected_i32(text));
  check_f64(text, sorvik::parse_f64(text));

  check_options(text, u64);
  check_kill_after(text, u64);
  if (single_token(text)) {
    check_bks_distance(text);
    check_solver_output(text);
  }
  return 0;
}
