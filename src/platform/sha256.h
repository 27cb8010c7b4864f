#pragma once

// SHA-256 of files, so that a recorded result can be tied to the exact bytes it came from.

#include <optional>
#include <string>

namespace sorvik {

// Lowercase hex SHA-256 of the file at `path`; none when it cannot be opened or read whole.
std::optional<std::string> sha256_file(const std::string& path);

}  // namespace sorvik
