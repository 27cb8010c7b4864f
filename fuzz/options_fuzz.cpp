// The command line is the one input every user types. Whatever the arguments:
// - the help text, and nothing else, is printed exactly when the outcome is "help shown";
// - an error says something;
// - parsed options, written back out as a plain command line, parse to the same options.
//
// Input: the arguments separated by NUL bytes, the first being the program name.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "benchmark/options.h"
#include "fuzz_check.h"

namespace {

using sorvik::Args;

bool same_args(const Args& a, const Args& b) {
  return a.instances == b.instances && a.groups == b.groups && a.time_limit == b.time_limit &&
         a.base_seed == b.base_seed && a.seed_mode == b.seed_mode && a.jobs == b.jobs &&
         a.bin == b.bin && a.release == b.release && a.bks_file == b.bks_file &&
         a.initial_method == b.initial_method;
}

void add_list(std::vector<std::string>& arguments, const char* option,
              const std::vector<std::string>& values) {
  if (values.empty()) {
    return;
  }
  arguments.emplace_back(option);
  arguments.insert(arguments.end(), values.begin(), values.end());
}

// Every option once, lists first so their values are never read as another option's.
std::vector<std::string> written_out(const std::string& program, const Args& args) {
  std::vector<std::string> arguments = {program};
  add_list(arguments, "--instances", args.instances);
  add_list(arguments, "--groups", args.groups);
  const std::vector<std::string> rest = {"--time-limit",
                                         std::to_string(args.time_limit),
                                         "--seed",
                                         std::to_string(args.base_seed),
                                         "--seed-mode",
                                         std::string(sorvik::seed_mode_name(args.seed_mode)),
                                         "--jobs",
                                         std::to_string(args.jobs),
                                         "--bin",
                                         args.bin,
                                         "--bks-file",
                                         args.bks_file,
                                         "--initial-method",
                                         args.initial_method};
  arguments.insert(arguments.end(), rest.begin(), rest.end());
  if (args.release) {
    arguments.emplace_back("--release");
  }
  return arguments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments;
  while (true) {
    const std::size_t nul = input.find('\0');
    arguments.emplace_back(input.substr(0, nul));
    if (nul == std::string_view::npos) {
      break;
    }
    input.remove_prefix(nul + 1);
  }

  std::ostringstream out;
  const sorvik::ParsedArguments outcome = sorvik::parse_args(arguments, out);
  if (std::holds_alternative<sorvik::HelpShown>(outcome)) {
    FUZZ_CHECK(out.str() == sorvik::help_text(arguments.front()));
    return 0;
  }
  FUZZ_CHECK(out.str().empty());
  if (const sorvik::Error* error = std::get_if<sorvik::Error>(&outcome)) {
    FUZZ_CHECK(!error->message.empty());
    return 0;
  }
  const Args& args = std::get<Args>(outcome);
  FUZZ_CHECK(args.jobs >= 1);
  std::ostringstream again_out;
  const sorvik::ParsedArguments again =
      sorvik::parse_args(written_out(arguments.front(), args), again_out);
  FUZZ_CHECK(std::holds_alternative<Args>(again));
  FUZZ_CHECK(same_args(std::get<Args>(again), args));
  return 0;
}
