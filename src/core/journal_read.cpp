#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "core/journal.h"
#include "core/journal_parse.h"
#include "platform/fd.h"
#include "platform/os.h"
#include "platform/retry.h"
#include "platform/text.h"

namespace sorvik {

namespace {

class LineDispatcher {
 public:
  LineDispatcher(const std::string& label, const JournalVisitor& visitor)
      : label_(label), visitor_(visitor) {}

  // Hands one line's record on; an error for a record of an unknown format.
  Result<Done> dispatch(std::string_view line) {
    ++line_number_;
    JournalLine record = parser_.parse(line);
    if (auto* run = std::get_if<RunRecord>(&record)) {
      if (visitor_.on_run) {
        visitor_.on_run(*run);
      }
    } else if (auto* benchmark = std::get_if<BenchmarkRecord>(&record)) {
      if (visitor_.on_benchmark) {
        visitor_.on_benchmark(*benchmark);
      }
    } else if (auto* end = std::get_if<EndRecord>(&record)) {
      if (visitor_.on_end) {
        visitor_.on_end(*end);
      }
    } else if (auto* unknown = std::get_if<UnknownFormat>(&record)) {
      return Error{place() + ": unknown journal format " + unknown->format};
    } else if (std::holds_alternative<MalformedLine>(record) && visitor_.on_warning) {
      visitor_.on_warning("[warning] " + place() + ": malformed journal line skipped");
    }
    return Done{};
  }

 private:
  std::string place() const { return label_ + ":" + std::to_string(line_number_); }

  const std::string& label_;
  const JournalVisitor& visitor_;
  JournalLineParser parser_;
  std::uint64_t line_number_ = 0;
};

constexpr std::size_t kReadChunk = 1 << 20;

// Reads lines from `fd` to its end, or only its first `limit` bytes when there is one.
Result<Done> read_lines(int fd, const std::string& label, const JournalVisitor& visitor,
                        std::optional<std::uint64_t> limit) {
  LineDispatcher dispatcher(label, visitor);
  std::vector<char> chunk(kReadChunk);
  // The start of a line that a read cut off; whole lines are parsed where they lie in the chunk.
  std::string partial;
  for (;;) {
    const std::size_t wanted =
        limit ? static_cast<std::size_t>(std::min<std::uint64_t>(*limit, chunk.size()))
              : chunk.size();
    if (wanted == 0) {
      break;
    }
    const ssize_t got = retry_on_eintr([&] { return ::read(fd, chunk.data(), wanted); });
    if (got < 0) {
      return Error{"failed to read journal " + label + ": " + os_error_text(errno)};
    }
    if (got == 0) {
      break;
    }
    if (limit) {
      *limit -= static_cast<std::uint64_t>(got);
    }
    const char* begin = chunk.data();
    const char* const end = begin + got;
    while (begin < end) {
      const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', end - begin));
      if (newline == nullptr) {
        partial.append(begin, end);
        break;
      }
      std::string_view line(begin, static_cast<std::size_t>(newline - begin));
      if (!partial.empty()) {
        partial.append(line);
        line = partial;
      }
      Result<Done> dispatched = dispatcher.dispatch(line);
      partial.clear();
      if (!dispatched.ok()) {
        return dispatched;
      }
      begin = newline + 1;
    }
  }
  // A last line without its line break: whole if it parses, else what a killed writer left.
  if (!partial.empty()) {
    return dispatcher.dispatch(partial);
  }
  return Done{};
}

// The size of a regular file at a moment no writer holds its exclusive lock, which every
// append takes for its whole line: a line boundary, or the end of a torn line that a killed
// writer left. None for anything else (a pipe, a device), which is read to its end. The lock
// is not kept for the read, so that a reader held up by its visitor (a report piped into a
// pager) never holds up a running benchmark's appends.
Result<std::optional<std::uint64_t>> whole_lines_size(int fd, const std::string& label) {
  // Where locks are refused, the size is taken without: the worst case is a warning about a
  // line that was still being written.
  const bool locked = retry_on_eintr([&] { return ::flock(fd, LOCK_SH); }) == 0;
  struct stat status {};
  const int stat_result = ::fstat(fd, &status);
  const int stat_errno = errno;
  if (locked) {
    retry_on_eintr([&] { return ::flock(fd, LOCK_UN); });
  }
  if (stat_result != 0) {
    return Error{"failed to read journal " + label + ": " + os_error_text(stat_errno)};
  }
  if (!S_ISREG(status.st_mode)) {
    return std::optional<std::uint64_t>();
  }
  return std::optional<std::uint64_t>(static_cast<std::uint64_t>(status.st_size));
}

}  // namespace

Result<Done> read_journal(const std::string& path, const JournalVisitor& visitor) {
  if (path == "-") {
    return read_lines(STDIN_FILENO, std::string(kStandardInputLabel), visitor, std::nullopt);
  }
  const std::string label = utf8_lossy(path);
  const UniqueFd fd(retry_on_eintr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
  if (!fd.valid()) {
    return Error{"failed to read journal " + label + ": " + os_error_text(errno)};
  }
  Result<std::optional<std::uint64_t>> size = whole_lines_size(fd.get(), label);
  if (!size.ok()) {
    return Error{size.error()};
  }
  return read_lines(fd.get(), label, visitor, size.value());
}

}  // namespace sorvik
