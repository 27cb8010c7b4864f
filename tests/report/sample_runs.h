#pragma once

// Run records and instance tables made by hand, for the tests of the HTML page and its plots.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/instance_names.h"
#include "report/pooled_runs.h"

namespace sorvik::test_support {

// A run of two seconds; without vehicles a failed one, without `bks_vehicles` one with no BKS.
inline RunRecord run(const std::string& benchmark, const std::string& name,
                     std::optional<std::int64_t> vehicles, std::optional<double> distance,
                     std::optional<std::int64_t> bks_vehicles, double bks_distance) {
  RunRecord record;
  record.benchmark = benchmark;
  record.name = name;
  record.key = instance_key(name);
  record.vehicles = vehicles;
  record.distance = distance;
  record.runtime_s = 2.0;
  if (!vehicles) {
    record.error = "timed out";
  }
  if (bks_vehicles) {
    record.bks_vehicles = bks_vehicles;
    record.bks_distance = bks_distance;
  }
  return record;
}

// `record` as a run of `time_limit` seconds that printed `trajectory`.
inline RunRecord traced(RunRecord record, std::uint64_t time_limit,
                        std::vector<TrajectoryPoint> trajectory) {
  record.time_limit = time_limit;
  record.trajectory = std::move(trajectory);
  return record;
}

inline InstanceTable table_of(const std::vector<RunRecord>& runs) {
  InstanceTable table;
  for (const RunRecord& record : runs) {
    add_run(table[record.key], record);
  }
  return table;
}

}  // namespace sorvik::test_support
