#pragma once

// File-system queries and reads. Paths and names are byte strings, passed to and taken from the
// system unchanged.

#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace sorvik {

// Whether something exists at `path`, following symbolic links (a dangling link does not count).
bool path_exists(const std::string& path);
// Whether `path` names a regular file, following symbolic links.
bool is_regular_file(const std::string& path);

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

// The whole content of the file at `path`, as bytes. On failure the error is the system's
// text in the usual "{} (os error {})" form; a directory fails on its first read (EISDIR).
Result<std::string> read_whole_file(const std::string& path);

}  // namespace sorvik
