#pragma once

// Output that replaces a file whole or not at all: written under a temporary name beside the
// file and renamed over it only once every byte is out, so that a failed report never takes the
// place of a good one. Standard output stands in for a file where there is none.

#include <memory>
#include <ostream>
#include <string>

#include "platform/fd.h"
#include "platform/output.h"
#include "platform/result.h"

namespace sorvik {

class AtomicFile {
 public:
  // Writes to `fd` (standard output, or another descriptor that stays open) as it goes: there
  // is nothing to rename, and messages call it standard output.
  explicit AtomicFile(int fd);

  // Opens "{path}.tmp-{pid}" for writing. Error: "failed to create {path}: {system text}".
  static Result<std::unique_ptr<AtomicFile>> create(const std::string& path);

  // Removes the temporary unless commit() put it in place.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  std::ostream& out() { return out_; }

  // Flushes everything and renames the temporary over the path. Error: "failed to write
  // {path}: {system text}", or "failed to write to standard output: {system text}".
  Result<Done> commit();

 private:
  AtomicFile(UniqueFd fd, std::string path, std::string temporary);
  Error failure(int errnum) const;

  UniqueFd owned_;  // first, so that it is closed after the buffer's last write
  FdStreamBuf buffer_;
  std::ostream out_;
  std::string path_;
  std::string temporary_;  // empty for a descriptor of the caller's
  bool committed_ = false;
};

}  // namespace sorvik
