#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace dravon {

// One line of an instance file. Times and coordinates are kept as doubles because every
// computation with them mixes in Euclidean distances.
struct Task {
  int id = 0;
  double x = 0.0;
  double y = 0.0;
  int demand = 0;
  double earliest = 0.0;
  double latest = 0.0;
  double service = 0.0;
  int pickup = 0;    // for a delivery: its pickup's id, else 0
  int delivery = 0;  // for a pickup: its delivery's id, else 0
};

struct Instance {
  std::string name;  // the path as given, used in messages
  int vehicles = 0;
  int capacity = 0;
  int speed = 0;             // read for completeness; travel time is the distance whatever it says
  std::vector<Task> tasks;   // tasks[0] is the depot
  std::vector<int> pickups;  // one entry per request: its pickup id, in file order
  std::vector<double> matrix;  // row-major distances between all tasks

  int task_count() const { return static_cast<int>(tasks.size()); }
  double distance(int from, int to) const {
    return matrix[static_cast<std::size_t>(from) * tasks.size() + static_cast<std::size_t>(to)];
  }
};

// Larger files would need a distance matrix of gigabytes; the biggest published
// instances have about a thousand tasks.
inline constexpr int kMaxTasks = 10000;

// Every integer in a file must lie within this magnitude, so sums of demands and times
// cannot overflow and stay exact in a double.
inline constexpr long long kMaxMagnitude = 1000000000LL;

// The one distance formula of the program. The checker uses the same expression so
// that both compute bit-identical legs.
double euclidean(const Task& a, const Task& b);

// Parses the text of an instance; file_name only appears in messages, which have the
// form "<file>:<line>: <what is wrong>".
Result<Instance> parse_instance(std::string_view text, const std::string& file_name);

// Reads and parses a file.
Result<Instance> read_instance(const std::string& path);

}  // namespace dravon
