#pragma once

// An instance file in the Li & Lim format of the bundled instances, as the solution check reads
// it: a first line "K Q speed" (fleet size, capacity, speed), then one line per task
// "id x y demand earliest latest service pickup delivery", task 0 the depot. A pickup names its
// delivery, a delivery its pickup; the other of the two numbers is 0.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace sorvik {

struct InstanceTask {
  double x = 0.0;
  double y = 0.0;
  double demand = 0.0;
  double earliest = 0.0;
  double latest = 0.0;
  double service = 0.0;
  std::uint64_t pickup = 0;    // of a delivery: its pickup
  std::uint64_t delivery = 0;  // of a pickup: its delivery
};

struct PdptwInstance {
  std::uint64_t fleet = 0;
  double capacity = 0.0;
  std::vector<InstanceTask> tasks;  // by id; tasks[0] is the depot
};

// The instance in `text`. Fields are separated by blanks (tabs in the published files), lines
// may end in CRLF, and blank lines are passed over. Numbers are decimals; ids, fleet and
// partners whole. Errors: "line {n}: {what}", or what is wrong with the pairs of requests.
Result<PdptwInstance> parse_instance(std::string_view text);

// The instance in the file at `path`; the error is the system's text or parse_instance's.
Result<PdptwInstance> read_instance_file(const std::string& path);

}  // namespace sorvik
