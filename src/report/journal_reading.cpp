/*
 * Runs each reading's journals through a wrapped copy of its visitor, which tallies benchmarks and
 * runs into a Selection before passing the records on. Once all the journals have been read, a
 * second pass holds each tally against the ids wanted and the need for runs. The first error ends
 * the work and is returned.
 */
#include "report/journal_reading.h"

#include "report/pooled_runs.h"

namespace sorvik {

namespace {

// One reading's journals, with the selection's own count of what they held beside the visitor.
Result<Done> read_one(const JournalReading& reading, Selection& seen, std::ostream& errors) {
  JournalVisitor counting = reading.visitor;
  counting.on_benchmark = [&](const BenchmarkRecord& record) {
    note_benchmark(seen, record);
    if (reading.visitor.on_benchmark) {
      reading.visitor.on_benchmark(record);
    }
  };
  counting.on_run = [&](const RunRecord& run) {
    note_run(seen, run);
    if (reading.visitor.on_run) {
      reading.visitor.on_run(run);
    }
  };
  // Replaces any warning callback the command's visitor brought; the other two callbacks are
  // wrapped and, when set, still called.
  counting.on_warning = [&errors](const std::string& line) {
    errors << line << "\n" << std::flush;
  };
  for (const std::string& path : reading.journals) {
    Result<Done> read = read_journal(path, counting);
    if (!read.ok()) {
      return read;
    }
  }
  return Done{};
}

// Missing benchmarks are tested before missing runs, so a mistyped id is named in the error
// instead of being reported as journals without runs.
Result<Done> check_seen(const JournalReading& reading, const Selection& seen) {
  for (const std::string& word : reading.wanted) {
    if (seen.found.count(word) == 0) {
      return Error{"benchmark " + word + " not found in " + journal_names(reading.journals)};
    }
  }
  if (reading.needs_runs && seen.run_records == 0) {
    return no_runs(reading.journals);
  }
  return Done{};
}

}  // namespace

Result<Done> read_runs(const std::vector<JournalReading>& readings, std::ostream& errors) {
  // One tally per reading, matched by index, so that ids found for one reading do not satisfy
  // another.
  std::vector<Selection> seen(readings.size());
  for (std::size_t i = 0; i < readings.size(); ++i) {
    seen[i] = selection_of(readings[i].wanted);
    if (Result<Done> read = read_one(readings[i], seen[i], errors); !read.ok()) {
      return read;
    }
  }
  for (std::size_t i = 0; i < readings.size(); ++i) {
    if (Result<Done> checked = check_seen(readings[i], seen[i]); !checked.ok()) {
      return checked;
    }
  }
  return Done{};
}

Error no_runs(const std::vector<std::string>& journals) {
  return Error{"no runs in " + journal_names(journals)};
}

std::string journal_names(const std::vector<std::string>& journals) {
  std::string text;
  for (const std::string& journal : journals) {
    text +=
        (text.empty() ? "" : ", ") + (journal == "-" ? std::string(kStandardInputLabel) : journal);
  }
  return text;
}

}  // namespace sorvik
