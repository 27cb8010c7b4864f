#pragma once

// The journal's file: whole lines appended by several benchmarks at once without interleaving,
// and flushed to disk rarely enough not to slow the runs.

#include <string>
#include <string_view>
#include <vector>

#include "platform/fd.h"
#include "platform/result.h"
#include "platform/stopwatch.h"

namespace sorvik {

class JournalFile {
 public:
  // Opens `path` for appending, creating it if missing, and checks that it can be locked. A
  // file system that refuses locks adds one line to `warnings` and the file is used without.
  // The error is "failed to open journal {path}: {system text}".
  static Result<JournalFile> open(const std::string& path, std::vector<std::string>& warnings);

  // Appends `line` (ending in "\n") in one write under an exclusive lock, first ending a last
  // line that a killed writer left without its line break. The error is "failed to write
  // journal {path}: {system text}".
  Result<Done> append(std::string_view line);

  // Flushes to disk when the last flush is `interval_s` or more ago; every line is flushed by
  // the one at the end anyway, so this bounds what a power cut can take.
  Result<Done> sync_if_due(double interval_s = 10.0);
  // Flushes to disk now.
  Result<Done> sync();

  const std::string& path() const { return path_; }

 private:
  JournalFile(std::string path, UniqueFd fd, bool locking)
      : path_(std::move(path)), fd_(std::move(fd)), locking_(locking) {}

  Result<Done> append_locked(std::string_view line);
  Error write_error(int errnum) const;

  std::string path_;
  UniqueFd fd_;
  bool locking_;
  Stopwatch since_sync_;
};

}  // namespace sorvik
