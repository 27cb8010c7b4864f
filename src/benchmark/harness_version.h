#pragma once

// This program's version, for the records it leaves behind.

namespace sorvik {

// `git describe --always --dirty --tags` of the source tree when the program was built;
// "unknown" when that could not be told.
const char* harness_version();

}  // namespace sorvik
