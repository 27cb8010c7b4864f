/*
 * Converts the facts about a machine to a JSON object and back. Writing turns an unknown fact into
 * null, and reading accepts null or a missing member as unknown, so the two agree. Reading checks
 * each member's kind before converting it.
 */
#include "core/journal_machine.h"

namespace sorvik {

namespace {

using Json = nlohmann::json;

template <typename T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  // Tests presence, not value: a known 0 is written as 0.
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// One member into `out`: absent and null leave it empty; false for a value of another kind.
template <typename T, typename IsKind>
bool read_member(const Json& object, const char* name, std::optional<T>& out, IsKind is_kind) {
  const auto found = object.find(name);
  if (found == object.end() || found->is_null()) {
    return true;
  }
  if (!is_kind(*found)) {
    return false;
  }
  // The kind check above must come first, since get throws on a mismatched type such as a number
  // read as text.
  out = found->get<T>();
  return true;
}

bool is_text(const Json& value) {
  return value.is_string();
}

// Parsed 8 passes; -1 and 8.0 do not.
bool is_count(const Json& value) {
  return value.is_number_unsigned();
}

// An empty array passes.
bool are_numbers(const Json& value) {
  if (!value.is_array()) {
    return false;
  }
  for (const Json& item : value) {
    if (!item.is_number()) {
      return false;
    }
  }
  return true;
}

}  // namespace

nlohmann::ordered_json machine_json(const MachineFacts& machine) {
  // The ordered type keeps members in the order assigned here.
  nlohmann::ordered_json object;
  object["cpu_model"] = or_null(machine.cpu_model);
  object["logical_cpus"] = or_null(machine.logical_cpus);
  object["physical_cores"] = or_null(machine.physical_cores);
  object["memory_bytes"] = or_null(machine.memory_bytes);
  object["kernel"] = or_null(machine.kernel);
  // Load averages are finite, so they need none of the strings a distance may take.
  object["load_average"] = or_null(machine.load_average);
  return object;
}

bool read_machine(const Json& object, MachineFacts& out) {
  // Stops at the first bad member, leaving those before it already stored in `out`.
  return object.is_object() && read_member(object, "cpu_model", out.cpu_model, is_text) &&
         read_member(object, "logical_cpus", out.logical_cpus, is_count) &&
         read_member(object, "physical_cores", out.physical_cores, is_count) &&
         read_member(object, "memory_bytes", out.memory_bytes, is_count) &&
         read_member(object, "kernel", out.kernel, is_text) &&
         read_member(object, "load_average", out.load_average, are_numbers);
}

}  // namespace sorvik
