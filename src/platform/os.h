#pragma once

// Small wrappers over POSIX facts that several subsystems report or use.

#include <cstdint>
#include <string>

namespace sorvik {

// "No such file or directory (os error 2)": the system's description of `errnum`, then its
// number, the one form every message of the program uses for a system error.
std::string os_error_text(int errnum);

// Logical processors online; 0 when the system cannot tell.
std::uint64_t online_processors();

// Raises the soft limit of open files to the hard one, which children inherit, and gives the
// soft limit in force afterwards (UINT64_MAX for none).
std::uint64_t raise_open_file_limit();

// The soft limit of open files (UINT64_MAX for none).
std::uint64_t open_file_limit();

}  // namespace sorvik
