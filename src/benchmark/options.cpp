/*
 * Turns the command line into an Args in a single forward pass. parse_args recognises the option,
 * and the handler for it pulls the values from one shared ArgumentReader, writes a field of the
 * Args and reports a Result; the first error ends the pass, so nothing after it is looked at. A
 * handler writes its field only once the value has been accepted. Repeated single-value options
 * overwrite each other, while repeated list options add up.
 */
#include "benchmark/options.h"

#include <optional>
#include <utility>

#include "platform/os.h"
#include "platform/text.h"

namespace sorvik {

namespace {

// Pairs a spelling the user may type with the name that is stored, so that code reading the Args
// meets one name per method.
struct MethodAlias {
  std::string_view accepted;
  std::string_view canonical;
};

// The accepted spellings have to be lower case, because set_initial_method folds the user's text
// before comparing. For example "Best2012" folds to "best2012" and is stored as "hosny2012".
constexpr MethodAlias kInitialMethods[] = {
    {"legacy", "legacy"},       {"lu2006", "lu2006"},       {"ropke", "ropke2006"},
    {"ropke2006", "ropke2006"}, {"cluster", "cluster2004"}, {"cluster2004", "cluster2004"},
    {"hosny", "hosny2012"},     {"hosny2012", "hosny2012"}, {"best2012", "hosny2012"},
};

// The size test keeps the two index reads in range for arguments such as "" or "-".
bool begins_with_double_dash(std::string_view argument) {
  return argument.size() >= 2 && argument[0] == '-' && argument[1] == '-';
}

// The suffix has to bring its own closing quote, so that more text can follow it. Prefix "invalid
// --seed ", value "x" and the default suffix give: invalid --seed 'x'.
std::string quoted(std::string_view prefix, std::string_view value, std::string_view suffix = "'") {
  return std::string(prefix) + "'" + std::string(value) + std::string(suffix);
}

// Walks the argument list once; each handler consumes its option's values.
class ArgumentReader {
 public:
  // Keeps a reference, so the argument vector has to outlive the reader and stay unchanged.
  explicit ArgumentReader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  bool done() const { return next_ >= arguments_.size(); }
  // Callers check done() first, as there is no bounds check here.
  const std::string& take() { return arguments_[next_++]; }

  // The value of a one-value option, or none when the option was the last argument.
  std::optional<std::string> take_value() {
    if (done()) {
      return std::nullopt;
    }
    return take();
  }

  // The values of a list option: everything up to the next argument that begins with "--".
  std::vector<std::string> take_list() {
    std::vector<std::string> values;
    // A single dash does not end the list, so "-h" after --instances becomes a value; a bare "--"
    // does end it.
    while (!done() && !begins_with_double_dash(arguments_[next_])) {
      values.push_back(take());
    }
    return values;
  }

 private:
  const std::vector<std::string>& arguments_;
  // Starts past the program name; with an empty vector done() is then true at once.
  std::size_t next_ = 1;
};

Result<Done> set_number(ArgumentReader& reader, std::string_view option, std::uint64_t& field) {
  const std::optional<std::string> value = reader.take_value();
  if (!value) {
    return Error{"missing value for " + std::string(option)};
  }
  const std::optional<std::uint64_t> number = parse_u64(*value);
  if (!number) {
    return Error{quoted("invalid " + std::string(option) + " ", *value)};
  }
  field = *number;
  return Done{};
}

Result<Done> set_text(ArgumentReader& reader, std::string_view option, std::string& field) {
  std::optional<std::string> value = reader.take_value();
  if (!value) {
    return Error{"missing value for " + std::string(option)};
  }
  field = std::move(*value);
  return Done{};
}

// Appends instead of replacing: "--groups LC1 --groups LR2" leaves both in the field. An option
// directly followed by another "--" argument has an empty list, which is an error.
Result<Done> append_list(ArgumentReader& reader, std::string_view option,
                         std::vector<std::string>& field) {
  std::vector<std::string> values = reader.take_list();
  if (values.empty()) {
    return Error{std::string(option) + " requires at least one value"};
  }
  field.insert(field.end(), values.begin(), values.end());
  return Done{};
}

Result<Done> set_seed_mode(ArgumentReader& reader, SeedMode& field) {
  const std::optional<std::string> value = reader.take_value();
  if (!value) {
    return Error{"missing value for --seed-mode"};
  }
  // Case is ignored for matching, while the error below quotes the value as typed.
  const std::string folded = ascii_lower(*value);
  if (folded == "offset") {
    field = SeedMode::kOffset;
  } else if (folded == "fixed") {
    field = SeedMode::kFixed;
  } else {
    return Error{quoted("invalid --seed-mode ", *value, "', expected offset|fixed")};
  }
  return Done{};
}

Result<Done> set_initial_method(ArgumentReader& reader, std::string& field) {
  const std::optional<std::string> value = reader.take_value();
  if (!value) {
    return Error{"missing value for --initial-method"};
  }
  const std::string folded = ascii_lower(*value);
  for (const MethodAlias& alias : kInitialMethods) {
    if (alias.accepted == folded) {
      field = std::string(alias.canonical);
      return Done{};
    }
  }
  return Error{quoted("invalid --initial-method ", *value,
                      "', expected legacy|lu2006|ropke2006|cluster2004|hosny2012")};
}

}  // namespace

std::string_view seed_mode_name(SeedMode mode) {
  return mode == SeedMode::kOffset ? "offset" : "fixed";
}

// The defaults are spelled out as text here, so a change to a default in Args needs the same
// change in this string.
std::string help_text(std::string_view program) {
  return "Usage: " + std::string(program) +
         " [options]\n"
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
         "  --initial-method <mode>  legacy|lu2006|ropke2006|cluster2004|hosny2012 (default: "
         "legacy)\n"
         "  -h, --help               Show this help\n";
}

std::uint64_t default_jobs() {
  const std::uint64_t online = online_processors();
  return online == 0 ? 1 : online;
}

ParsedArguments parse_args(const std::vector<std::string>& arguments, std::ostream& out) {
  Args args;
  args.jobs = default_jobs();
  ArgumentReader reader(arguments);
  while (!reader.done()) {
    // Refers into the argument vector, not the reader, so it stays valid while the handlers
    // advance.
    const std::string& option = reader.take();
    Result<Done> step = Done{};
    if (option == "-h" || option == "--help") {
      out << help_text(arguments.empty() ? "benchmark_sorvik" : arguments.front());
      return HelpShown{};
    } else if (option == "--instances") {
      step = append_list(reader, option, args.instances);
    } else if (option == "--groups") {
      step = append_list(reader, option, args.groups);
    } else if (option == "--time-limit") {
      step = set_number(reader, option, args.time_limit);
    } else if (option == "--seed") {
      step = set_number(reader, option, args.base_seed);
    } else if (option == "--seed-mode") {
      step = set_seed_mode(reader, args.seed_mode);
    } else if (option == "--jobs") {
      step = set_number(reader, option, args.jobs);
      // Zero workers is raised to one. After a failed parse the field still holds its earlier
      // value, and the error check below returns.
      args.jobs = args.jobs == 0 ? 1 : args.jobs;
    } else if (option == "--bin") {
      step = set_text(reader, option, args.bin);
    } else if (option == "--release") {
      args.release = true;
    } else if (option == "--bks-file") {
      step = set_text(reader, option, args.bks_file);
    } else if (option == "--initial-method") {
      step = set_initial_method(reader, args.initial_method);
    } else {
      step = Error{quoted("unknown argument ", option, "'. Use --help")};
    }
    if (!step.ok()) {
      return Error{step.error()};
    }
  }
  return args;
}

}  // namespace sorvik
