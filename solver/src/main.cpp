#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "program.h"

int main(int argc, char** argv) {
  const dravon::Clock::time_point started = dravon::Clock::now();
  // Nothing in the solver throws by design; this only turns an allocation failure
  // into a message and an exit code instead of an abort.
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return dravon::run_program(args, std::getenv("GES_THREADS"),
                               std::getenv("DRAVON_MAX_ITERATIONS"), started, std::cout, std::cerr);
  } catch (const std::exception& error) {
    std::cerr << "dravon: internal error: " << error.what() << "\n";
  } catch (...) {
    std::cerr << "dravon: internal error\n";
  }
  return dravon::kExitInternal;
}
