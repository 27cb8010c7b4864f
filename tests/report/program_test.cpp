/*
 * Runs the report command inside the test process and checks its exit status, its two output
 * streams and the files it leaves. Each test makes a scratch folder, writes journals into it and
 * calls run_with, which opens the output files, hands their descriptors to run_report and reads
 * the text back. The cases cover a full output device, a report file that must survive a failed
 * command, and a target folder that does not exist.
 */
#include "report/program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fd.h"
#include "scratch.h"

namespace sorvik {
namespace {

using test_support::ScratchDir;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Ran {
  int status;
  std::string out;
  std::string err;
};

// Runs the report with standard output going to `out_path` (a file of the scratch folder, or
// a device such as /dev/full) and standard error to a file.
Ran run_with(const ScratchDir& scratch, std::vector<std::string> arguments,
             const std::string& out_path) {
  // The command's name goes first, as in a program's argument list; `arguments` is a copy, so the
  // caller's list stays as it was.
  arguments.insert(arguments.begin(), "sorvik_report");
  const std::string err_path = scratch / "stderr.txt";
  // O_TRUNC empties the file of an earlier run in the same folder, so a test that runs the command
  // several times reads only the last run's text.
  const UniqueFd out(::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  const UniqueFd err(::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  EXPECT_TRUE(out.valid() && err.valid());
  const int status = run_report(ReportProcess{arguments, {}, out.get(), err.get()});
  // A device is not read back: /dev/full yields zero bytes without end, and read_file would never
  // return.
  return Ran{status, out_path.starts_with("/dev/") ? "" : read_file(out_path), read_file(err_path)};
}

std::string write_journal(const ScratchDir& scratch, const std::string& name,
                          const std::string& content) {
  const std::string path = scratch / name;
  // The stream is a temporary that closes at the end of this statement, so the content is written
  // out before a caller uses the path.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

const std::string kOneRun =
    R"({"type":"run","benchmark":"b1","name":"lc101","key":"lc101","seed":1,"time_limit":1,)"
    R"("initial_method":"legacy","vehicles":10,"distance":828.94,)"
    R"("runtime_s":1.0,"error":null,"bks_vehicles":10,"bks_distance":828.94})"
    "\n";

TEST(RunReport, ReportsAStandardOutputThatCannotBeWritten) {
  ScratchDir scratch;
  const std::string journal = write_journal(scratch, "j.jsonl", kOneRun);
  // Every write to /dev/full fails with ENOSPC, error 28 on Linux.
  const Ran outcome = run_with(scratch, {"summary", journal}, "/dev/full");
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err,
            "[error] failed to write to standard output: No space left on device (os error 28)\n");
}

TEST(RunReport, WritesTheFileOfOutputWholeOrNotAtAll) {
  ScratchDir scratch;
  const std::string journal = write_journal(scratch, "j.jsonl", kOneRun);
  const std::string empty = write_journal(scratch, "empty.jsonl", "");
  const std::string report = scratch / "report.txt";
  const std::string stdout_path = scratch / "stdout.txt";

  const Ran written = run_with(scratch, {"summary", journal, "-o", report}, stdout_path);
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "");
  // The leading line break ties the match to the start of a row.
  EXPECT_NE(read_file(report).find("\nlc101    | LC1 100 | 1    | 1  | 10/828.94 |"),
            std::string::npos)
      << read_file(report);
  const std::string good = read_file(report);

  // A failed command leaves the earlier report as it was, and no temporary file behind.
  const Ran failed = run_with(scratch, {"summary", "-o", report, empty}, stdout_path);
  EXPECT_EQ(failed.status, 2);
  EXPECT_EQ(failed.err, "[error] no runs in " + empty + "\n");
  EXPECT_EQ(read_file(report), good);
  std::vector<std::string> names;
  // The iterator's order is unspecified, hence the sort. run_with itself makes stdout.txt and
  // stderr.txt; a further name would be a leftover of the failed command.
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"empty.jsonl", "j.jsonl", "report.txt", "stderr.txt",
                                             "stdout.txt"}));

  const std::string nowhere = scratch / "missing/report.txt";
  const Ran uncreatable = run_with(scratch, {"summary", journal, "-o", nowhere}, stdout_path);
  EXPECT_EQ(uncreatable.status, 2);
  EXPECT_EQ(uncreatable.err,
            "[error] failed to create " + nowhere + ": No such file or directory (os error 2)\n");
}

}  // namespace
}  // namespace sorvik
