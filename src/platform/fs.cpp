/*
 * Wraps file-system calls so that failures come back as values: false, none, a stored error number
 * or an Error text. Handles and allocated memory belong to scoped owners, so every return path
 * releases them. Reading calls are repeated after EINTR through retry_on_eintr.
 */
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>

#include "platform/fd.h"
#include "platform/os.h"
#include "platform/retry.h"

namespace sorvik {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// realpath allocates its result with malloc, so it must be released with free rather than delete.
struct MallocFree {
  void operator()(char* memory) const { free(memory); }
};

int open_for_reading(const std::string& path) {
  return retry_on_eintr([&path] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
}

}  // namespace

// False for any stat failure, including a parent directory that may not be searched.
bool path_exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

bool is_regular_file(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

DirectoryListing list_directory(const std::string& path) {
  DirectoryListing listing;
  const DirHandle dir(opendir(path.c_str()));
  if (!dir) {
    // Saved right after the failed opendir, before another call can change errno.
    listing.open_errno = errno;
    return listing;
  }
  for (;;) {
    // readdir returns null both at the end and on failure; only errno tells them apart.
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      // Zero at a normal end. After a failure the names gathered so far are returned with the
      // error number.
      listing.entry_errno = errno;
      return listing;
    }
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") {
      // Copied, because the next readdir may overwrite the entry and closedir releases it.
      listing.names.emplace_back(name);
    }
  }
}

std::optional<std::string> canonical_path(const std::string& path) {
  // The null second argument makes realpath allocate a buffer of the needed size.
  const std::unique_ptr<char, MallocFree> resolved(realpath(path.c_str(), nullptr));
  if (!resolved) {
    return std::nullopt;
  }
  return std::string(resolved.get());
}

Result<std::string> read_whole_file(const std::string& path) {
  const UniqueFd file(open_for_reading(path));
  if (!file.valid()) {
    return Error{os_error_text(errno)};
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    // One read may return less than the buffer holds, so the loop goes on until a read gives 0.
    const ssize_t count = retry_on_eintr([&] { return ::read(file.get(), buffer, sizeof buffer); });
    if (count > 0) {
      // A file larger than memory (or an endless device) is a read error, not a crash.
      try {
        content.append(buffer, static_cast<std::size_t>(count));
      } catch (const std::bad_alloc&) {
        return Error{os_error_text(ENOMEM)};
      } catch (const std::length_error&) {
        return Error{os_error_text(ENOMEM)};
      }
    } else if (count == 0) {
      return content;
    } else {
      return Error{os_error_text(errno)};
    }
  }
}

}  // namespace sorvik
