#pragma once

// The journal's two arrays of numbers, read straight from their JSON text. Within the journal's
// unit: a run record's routes and trajectory hold thousands of numbers, and building a document
// for them took twenty times as long as scanning the rest of the record.

#include <string_view>
#include <vector>

#include "core/run_result.h"

namespace sorvik {

// `text` is a JSON array, as the line scanner has checked. False for one that is not an array
// of arrays of whole numbers within 64 bits.
bool read_routes(std::string_view text, Routes& out);

// False for one that is not an array of [t, vehicles, distance]: t a finite number, distance a
// number or the writer's strings for non-finite ones ("nan", "inf", "-inf"), since a solver
// may print those, vehicles a whole number within 32 bits.
bool read_trajectory(std::string_view text, std::vector<TrajectoryPoint>& out);

}  // namespace sorvik
