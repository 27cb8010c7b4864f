/*
 * Turns the machine facts of benchmark records into a one-line description and into warnings about
 * unlike sides of a comparison. For CPU models and BKS files, a callback picks the fact from each
 * record, the distinct values of a side are gathered in a set, and the two sets are compared. Load
 * is judged record by record instead, and time limits come in as ready-made sets. Warnings are
 * returned as text, and printing them is left to the caller.
 */
#include "report/machines.h"

#include <algorithm>
#include <functional>
#include <set>

#include "platform/text.h"

namespace sorvik {

namespace {

// Two decimals each with single spaces between: 0.52 and 0.4 give "0.52 0.40".
std::string loads_text(const std::vector<double>& loads) {
  std::string text;
  for (const double load : loads) {
    text += (text.empty() ? "" : " ") + format_fixed(load, 2);
  }
  return text;
}

// The distinct values of one fact over a side's benchmarks, the unknown left out.
std::set<std::string> facts_of(
    const std::vector<BenchmarkRecord>& records,
    const std::function<std::optional<std::string>(const BenchmarkRecord&)>& fact) {
  std::set<std::string> values;
  for (const BenchmarkRecord& record : records) {
    if (std::optional<std::string> value = fact(record)) {
      values.insert(std::move(*value));
    }
  }
  return values;
}

// The set hands its values over sorted and without duplicates, so the text does not depend on the
// order of the records. `show` changes only how a value is printed, after the comparison has been
// made on the full value.
std::string joined(const std::set<std::string>& values,
                   const std::function<std::string(const std::string&)>& show) {
  std::string text;
  for (const std::string& value : values) {
    text += (text.empty() ? "" : ", ") + show(value);
  }
  return text;
}

std::string quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// Enough of a hash to tell two files apart in a message.
std::string hash_prefix(const std::string& sha256) {
  return sha256.substr(0, 12);
}

// The warning when the two sides' known values of a fact differ; none when either side knows
// none, since nothing then says that they differ.
std::optional<std::string> difference(
    const std::vector<BenchmarkRecord>& base, const std::vector<BenchmarkRecord>& fresh,
    const std::function<std::optional<std::string>(const BenchmarkRecord&)>& fact,
    const std::string& what, const std::function<std::string(const std::string&)>& show) {
  const std::set<std::string> base_values = facts_of(base, fact);
  const std::set<std::string> new_values = facts_of(fresh, fact);
  // Whole sets are compared, so a partial overlap counts as a difference: {A} against {A, B}
  // warns, while {A, B} on both sides does not.
  if (base_values.empty() || new_values.empty() || base_values == new_values) {
    return std::nullopt;
  }
  return "[warning] BASE and NEW " + what + ": BASE " + joined(base_values, show) + ", NEW " +
         joined(new_values, show);
}

// Adds at most one warning per record, to the end of `warnings`. Records without a machine, a load
// average or a CPU count are passed over, since there is nothing to compare.
void warn_of_load(const std::string& side, const std::vector<BenchmarkRecord>& records,
                  std::vector<std::string>& warnings) {
  for (const BenchmarkRecord& record : records) {
    if (!record.machine || !record.machine->load_average || !record.machine->logical_cpus) {
      continue;
    }
    const std::vector<double>& loads = *record.machine->load_average;
    const auto cpus = static_cast<double>(*record.machine->logical_cpus);
    // One average above the count is enough, and the test is strict: with 8 CPUs a load of 8.00 is
    // quiet and 8.50 warns.
    if (std::any_of(loads.begin(), loads.end(), [cpus](double load) { return load > cpus; })) {
      warnings.push_back("[warning] " + side + " benchmark " + record.id +
                         " started under a load average of " + loads_text(loads) + " with " +
                         std::to_string(*record.machine->logical_cpus) +
                         " logical CPUs online: other work slowed its runs");
    }
  }
}

// "30 s, 60 s", in the order of the numbers.
std::string seconds_list(const std::set<std::uint64_t>& limits) {
  std::string text;
  for (const std::uint64_t limit : limits) {
    text += (text.empty() ? "" : ", ") + std::to_string(limit) + " s";
  }
  return text;
}

}  // namespace

std::string machine_text(const MachineFacts& machine) {
  std::vector<std::string> parts;
  if (machine.cpu_model) {
    parts.push_back(*machine.cpu_model);
  }
  if (machine.logical_cpus) {
    // The core count is shown only as part of the CPU text, so a record with cores but no logical
    // CPUs shows neither.
    std::string cpus = std::to_string(*machine.logical_cpus) + " logical CPUs";
    if (machine.physical_cores) {
      cpus += " on " + std::to_string(*machine.physical_cores) + " cores";
    }
    parts.push_back(cpus);
  }
  if (machine.memory_bytes) {
    // The cast makes this a floating-point division; in integers 25232932864 bytes would come out
    // as 23 and not 23.5.
    parts.push_back(format_fixed(static_cast<double>(*machine.memory_bytes) / (1ULL << 30), 1) +
                    " GiB");
  }
  if (machine.kernel) {
    parts.push_back("Linux " + *machine.kernel);
  }
  if (machine.load_average) {
    parts.push_back("load " + loads_text(*machine.load_average) + " at the start");
  }
  std::string text;
  for (const std::string& part : parts) {
    text += (text.empty() ? "" : ", ") + part;
  }
  return text;
}

std::vector<std::string> comparison_warnings(const std::vector<BenchmarkRecord>& base,
                                             const std::vector<BenchmarkRecord>& fresh) {
  std::vector<std::string> warnings;
  const auto cpu_model = [](const BenchmarkRecord& record) -> std::optional<std::string> {
    return record.machine ? record.machine->cpu_model : std::nullopt;
  };
  if (auto warning = difference(base, fresh, cpu_model, "ran on different CPU models", quoted)) {
    warnings.push_back(std::move(*warning));
  }
  const auto bks = [](const BenchmarkRecord& record) { return record.bks_sha256; };
  if (auto warning = difference(
          base, fresh, bks, "were judged against different BKS files (by SHA-256)", hash_prefix)) {
    warnings.push_back(std::move(*warning));
  }
  // BASE goes before NEW, after the warnings that concern both sides, which keeps the order of the
  // lines fixed.
  warn_of_load("BASE", base, warnings);
  warn_of_load("NEW", fresh, warnings);
  return warnings;
}

std::optional<std::string> time_limit_warning(const std::set<std::uint64_t>& base,
                                              const std::set<std::uint64_t>& fresh) {
  // With both sides known, the one quiet case is a single limit shared by both: {30} and {30}.
  if (base.empty() || fresh.empty() || (base == fresh && base.size() == 1)) {
    return std::nullopt;
  }
  // A difference takes precedence over pooling: {30} against {30, 60} is reported as different
  // limits, and {30, 60} on both sides as pooled.
  const std::string what =
      base != fresh ? "ran with different time limits" : "pool runs of several time limits";
  return "[warning] BASE and NEW " + what + ": BASE " + seconds_list(base) + ", NEW " +
         seconds_list(fresh);
}

}  // namespace sorvik
