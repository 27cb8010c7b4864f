#pragma once

// Getting the solver executable in place before any run: the existence check, and the release
// build on request.

#include <ostream>
#include <string>
#include <vector>

#include "platform/result.h"

namespace sorvik {

class ProcessGroups;

// Makes sure something exists at `solver_path`; when nothing does and `release` is set, runs
// "cargo build --release" in the project root first, with `environment`, and announces it on
// `out`. Whatever exists is good enough: a directory or a file we cannot run shows up as runs
// that fail to start. The build runs in a process group of its own, recorded in `groups` (when
// given) while it runs, so that a stop signal is passed on to it and whatever it started.
Result<Done> prepare_solver(const std::string& solver_path, const std::string& project_root,
                            bool release, const std::vector<std::string>& environment,
                            std::ostream& out, ProcessGroups* groups = nullptr);

}  // namespace sorvik
