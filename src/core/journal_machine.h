#pragma once

// The `machine` object of a benchmark record, written and read. Within the journal's unit: the
// writer and the reader each call one of these for that field.

#include <nlohmann/json.hpp>

#include "platform/machine.h"

namespace sorvik {

// The object with every member, null where a fact is unknown.
nlohmann::ordered_json machine_json(const MachineFacts& machine);

// False for anything but an object whose members, where present and not null, are of their
// kinds: text, whole numbers from 0, and an array of numbers for `load_average`.
bool read_machine(const nlohmann::json& object, MachineFacts& out);

}  // namespace sorvik
