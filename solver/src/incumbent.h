#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "routes.h"

namespace dravon {

// The best complete plan of the whole search so far, for whoever watches the output: each time
// a phase offers a plan better than every one before it (fewer routes, or as many and shorter),
// its pair is printed the way the final report prints it, "Vehicles: N" then "Distance: D", and
// flushed at once, so that a harness reading the output as it comes knows when the search got
// where it got. Plans are offered far more often than they improve on the best; an offer that
// does not costs two comparisons. Without a stream nothing is printed.
class Incumbent {
 public:
  explicit Incumbent(std::ostream* out) : out_(out) {}

  void offer(const Plan& plan);

 private:
  std::ostream* out_;
  bool any_ = false;
  std::size_t routes_ = 0;
  double distance_ = 0.0;
  std::string printed_;  // the last pair printed: one that reads the same is not printed again
};

}  // namespace dravon
