#include "platform/fs.h"

#include <dirent.h>
#include <stdlib.h>

#include <cerrno>
#include <memory>
#include <string_view>

namespace sorvik {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

struct MallocFree {
  void operator()(char* memory) const { free(memory); }
};

}  // namespace

DirectoryListing list_directory(const std::string& path) {
  DirectoryListing listing;
  const DirHandle dir(opendir(path.c_str()));
  if (!dir) {
    listing.open_errno = errno;
    return listing;
  }
  for (;;) {
    // readdir returns null both at the end and on failure; only errno tells them apart.
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      listing.entry_errno = errno;
      return listing;
    }
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") {
      listing.names.emplace_back(name);
    }
  }
}

std::optional<std::string> canonical_path(const std::string& path) {
  const std::unique_ptr<char, MallocFree> resolved(realpath(path.c_str(), nullptr));
  if (!resolved) {
    return std::nullopt;
  }
  return std::string(resolved.get());
}

}  // namespace sorvik
