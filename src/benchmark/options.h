#pragma once

// The command line: the options with their defaults, their parsing and the help text.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/result.h"

namespace sorvik {

enum class SeedMode { kOffset, kFixed };

// "offset" or "fixed", as the announcement line shows it.
std::string_view seed_mode_name(SeedMode mode);

// The parsed options; built once by parse_args and only read afterwards.
struct Args {
  std::vector<std::string> instances;
  std::vector<std::string> groups;
  std::uint64_t time_limit = 300;
  std::uint64_t base_seed = 42;
  SeedMode seed_mode = SeedMode::kOffset;
  std::uint64_t jobs = 1;  // parse_args starts from default_jobs()
  std::string bin = "target/release/dravon";
  bool release = false;
  std::string bks_file = "instances/bks_all.txt";
  std::string initial_method = "legacy";
};

// The help text has been printed; the program ends with status 0.
struct HelpShown {};

using ParsedArguments = std::variant<Args, HelpShown, Error>;

// Reads the arguments (argument 0 is the program name). Prints nothing but the help text, on
// `out`, and only when -h or --help is reached before any error.
ParsedArguments parse_args(const std::vector<std::string>& arguments, std::ostream& out);

// The help text for a program called `program`.
std::string help_text(std::string_view program);

// Processors online, or 1 when the system does not say.
std::uint64_t default_jobs();

}  // namespace sorvik
