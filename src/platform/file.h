#pragma once

// Reading whole files. Paths are byte strings, passed to the system unchanged.

#include <string>

#include "platform/result.h"

namespace sorvik {

// The whole content of the file at `path`, as bytes. On failure the error is the system's
// text in the usual "{} (os error {})" form; a directory fails on its first read (EISDIR).
Result<std::string> read_whole_file(const std::string& path);

}  // namespace sorvik
