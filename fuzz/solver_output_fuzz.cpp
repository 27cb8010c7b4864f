// The output reader gets a run's two streams in whatever pieces the pipes deliver them. Fed the
// same bytes cut anywhere and interleaved in any order, it must read what it reads from the
// whole text, standard output "\n" standard error, decoded as UTF-8: the numbers, and with the
// route lines read, the solution printed last, the distance as printed and the pair the
// trajectory ends at.
//
// Input: 4 bytes seeding the choice of cuts and interleaving, then the whole text. The streams
// are split at one of the text's "\n" (the joining one), chosen by the seed; a text without
// one is standard output alone, with standard error empty.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "benchmark/solver_output.h"
#include "fuzz_check.h"
#include "platform/text.h"

namespace {

using sorvik::OutputReader;
using sorvik::OutputStream;
using sorvik::ReadRoutes;
using sorvik::SolverOutput;

bool same_output(const SolverOutput& a, const SolverOutput& b) {
  return a.vehicles == b.vehicles && sorvik_fuzz::same_double(a.distance, b.distance) &&
         a.main_iters == b.main_iters && a.ges_runs == b.ges_runs &&
         a.ges_inner_iters == b.ges_inner_iters;
}

// How the streams interleaved shapes the trajectory (a pair may stand at one moment in one
// order of reads and not in another), but with a result it ends at the result.
bool same_end(const SolverOutput& a, const SolverOutput& b) {
  if (!a.vehicles || !a.distance) {
    return true;
  }
  return !a.trajectory.empty() && !b.trajectory.empty() &&
         a.trajectory.back().vehicles == b.trajectory.back().vehicles &&
         sorvik_fuzz::same_double(a.trajectory.back().distance, b.trajectory.back().distance);
}

bool same_solution(const SolverOutput& a, const SolverOutput& b) {
  return a.solution && b.solution && a.solution->routes == b.solution->routes &&
         a.solution->numbers == b.solution->numbers && a.solution->fault == b.solution->fault &&
         a.distance_text == b.distance_text && same_end(a, b);
}

// Mostly short pieces, so that cuts land inside keywords and numbers; now and then a long one
// or an empty one, as a read may return.
std::size_t next_piece(std::minstd_rand& random, std::size_t left) {
  const std::uint32_t roll = random() % 16;
  std::size_t size = 0;
  if (roll == 0) {
    size = 0;
  } else if (roll < 12) {
    size = 1 + random() % 8;
  } else {
    size = 1 + random() % 256;
  }
  return size < left ? size : left;
}

SolverOutput read_in_pieces(std::string_view out, std::string_view err, std::minstd_rand& random,
                            ReadRoutes routes = ReadRoutes::kNo) {
  OutputReader reader(routes);
  std::string_view left[2] = {out, err};
  bool finished[2] = {false, false};
  while (!finished[0] || !finished[1]) {
    std::size_t stream = random() % 2;
    if (finished[stream]) {
      stream = 1 - stream;
    }
    const auto which = static_cast<OutputStream>(stream);
    if (left[stream].empty()) {
      reader.finish(which);
      finished[stream] = true;
      continue;
    }
    const std::size_t size = next_piece(random, left[stream].size());
    // A copy, so that AddressSanitizer sees any read past the piece the reader was given.
    const std::string piece(left[stream].substr(0, size));
    reader.feed(which, piece);
    left[stream].remove_prefix(size);
  }
  return reader.result();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) {
    return 0;
  }
  std::uint32_t seed = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    seed = (seed << 8) | data[i];
  }
  const std::string_view text(reinterpret_cast<const char*>(data) + 4, size - 4);

  std::vector<std::size_t> newlines;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] == '\n') {
      newlines.push_back(pos);
    }
  }
  std::string_view out = text;
  std::string_view err;
  std::string whole(text);
  if (newlines.empty()) {
    whole += '\n';
  } else {
    const std::size_t joint = newlines[seed % newlines.size()];
    out = text.substr(0, joint);
    err = text.substr(joint + 1);
  }

  const SolverOutput expected = sorvik::parse_solver_output(sorvik::utf8_lossy(whole));
  std::minstd_rand random(seed);
  for (int round = 0; round < 4; ++round) {
    FUZZ_CHECK(same_output(read_in_pieces(out, err, random), expected));
  }
  const SolverOutput with_routes =
      sorvik::parse_solver_output(sorvik::utf8_lossy(whole), ReadRoutes::kYes);
  for (int round = 0; round < 2; ++round) {
    FUZZ_CHECK(same_solution(read_in_pieces(out, err, random, ReadRoutes::kYes), with_routes));
  }
  return 0;
}
