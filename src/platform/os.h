#pragma once

// Small wrappers over POSIX facts that several subsystems report or use.

#include <chrono>
#include <cstdint>
#include <exception>
#include <string>

#include "platform/result.h"

namespace sorvik {

// "No such file or directory (os error 2)": the system's description of `errnum`, then its
// number, the one form every message of the program uses for a system error.
std::string os_error_text(int errnum);
// The same as the error of a failed step.
Error os_error(int errnum);

// "failed to spawn thread: Resource temporarily unavailable (os error 11)": why a thread could
// not be started, from what std::thread threw. One wording for one cause, whichever thread of
// the program it was.
std::string thread_start_error(const std::exception& error);

// Logical processors online; 0 when the system cannot tell.
std::uint64_t online_processors();

// This machine's name as the system reports it (gethostname); "unknown" when it cannot tell.
std::string host_name();

// RFC 3339 UTC with milliseconds, "2026-12-17T05:42:23.123Z": sorts as text in time order.
std::string utc_timestamp(std::chrono::system_clock::time_point time);

// Raises the soft limit of open files to the hard one, which children inherit, and gives the
// soft limit in force afterwards (UINT64_MAX for none).
std::uint64_t raise_open_file_limit();

// The soft limit of open files (UINT64_MAX for none).
std::uint64_t open_file_limit();

// Gives the calling thread a descriptor table of its own, a copy of the one it shared so far:
// what it opens from now on is open in this thread alone, and closes when the thread ends, so
// it must never hand a descriptor to another thread. The copies stay open until then too: a
// pipe whose write end another thread closes to mean end of file ends only once this thread
// has. False when the system refuses (or the build runs under ThreadSanitizer), and the thread
// goes on sharing.
bool use_own_descriptor_table();

}  // namespace sorvik
