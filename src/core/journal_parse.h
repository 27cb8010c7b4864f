#pragma once

// One line of a journal into its record. Within the journal's unit: the reader parses every
// line through one parser, which keeps its buffers from line to line.

#include <memory>
#include <string_view>

#include "core/journal.h"

namespace sorvik {

class JournalLineParser {
 public:
  JournalLineParser();
  ~JournalLineParser();
  JournalLineParser(const JournalLineParser&) = delete;
  JournalLineParser& operator=(const JournalLineParser&) = delete;

  // The record of `line`, without its line break.
  JournalLine parse(std::string_view line);

 private:
  struct Fields;
  std::unique_ptr<Fields> fields_;
};

}  // namespace sorvik
