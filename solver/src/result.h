#pragma once

// The solver reports failures with the harness's one result type: a value or the reason there
// is none, so that no unit lets an exception escape and every caller looks at the outcome.
#include "platform/result.h"

namespace dravon {

using sorvik::Done;
using sorvik::Error;
using sorvik::Result;

}  // namespace dravon
