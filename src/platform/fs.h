#pragma once

// File-system reads that go beyond a single stat: listing a directory and resolving a path to
// its canonical form. Names are byte strings, exactly as the system gives them.

#include <optional>
#include <string>
#include <vector>

namespace sorvik {

// A directory's entries as far as they could be read. The two error numbers tell the failures
// apart because callers word them differently: the directory itself versus one entry of it.
struct DirectoryListing {
  std::vector<std::string> names;  // in the system's listing order, without "." and ".."
  int open_errno = 0;              // the directory could not be opened; `names` is empty
  int entry_errno = 0;             // reading stopped at a failed entry; `names` holds those before
};
DirectoryListing list_directory(const std::string& path);

// Absolute, with symbolic links, "." and ".." resolved (realpath); none when that fails.
std::optional<std::string> canonical_path(const std::string& path);

}  // namespace sorvik
