#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "phase_limits.h"

namespace dravon {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitUsage = 2;        // bad arguments, environment or instance file
inline constexpr int kExitBadSolution = 3;  // the search produced something the checker rejects
inline constexpr int kExitInternal = 4;     // output could not be written, or an unexpected failure

// The whole program behind main: arguments (without the program name), the two
// environment values (nullptr when unset), and the streams to write to. Returns the
// exit code. Kept out of main so the tests can drive it without starting a process.
int run_program(const std::vector<std::string>& args, const char* ges_threads,
                const char* max_iterations, Clock::time_point started, std::ostream& out,
                std::ostream& err);

}  // namespace dravon
