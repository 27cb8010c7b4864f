/*
 * Passes on only strict improvements over the best offer so far, and streams each one's formatted
 * pair.
 */
#include "incumbent.h"

#include "report.h"

namespace dravon {

void Incumbent::offer(const Plan& plan) {
  if (out_ == nullptr) {
    return;
  }
  const std::size_t routes = plan.routes.size();
  if (any_ && (routes > routes_ || (routes == routes_ && !(plan.distance < distance_)))) {
    return;
  }
  any_ = true;
  routes_ = routes;
  distance_ = plan.distance;
  std::string pair = format_pair(routes, plan.distance);
  // Going from 10.00004 to 10.00001 updates distance_, yet both print as 10.0000.
  if (pair != printed_) {
    *out_ << pair << std::flush;
    printed_ = std::move(pair);
  }
}

}  // namespace dravon
