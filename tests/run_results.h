#pragma once

// Runs as the harness's record holds them, for the tests of judging them and of the table.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/run_result.h"

namespace sorvik::test_support {

inline RunResult run_of(std::string name, std::optional<std::int32_t> vehicles,
                        std::optional<double> distance, double runtime_s,
                        std::optional<std::string> error) {
  RunResult run;
  run.name = std::move(name);
  run.vehicles = vehicles;
  run.distance = distance;
  run.runtime_s = runtime_s;
  run.error = std::move(error);
  return run;
}

inline RunResult succeeded(std::string name, std::int32_t vehicles, double distance,
                           double runtime_s = 1.0) {
  return run_of(std::move(name), vehicles, distance, runtime_s, std::nullopt);
}

inline RunResult failed(std::string name, std::string error, double runtime_s = 1.0) {
  return run_of(std::move(name), std::nullopt, std::nullopt, runtime_s, std::move(error));
}

}  // namespace sorvik::test_support
