#include "benchmark/solver_output.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "benchmark/trajectory_recorder.h"
#include "platform/text.h"

namespace sorvik {

// Output is read as it arrives, a line at a time: only the unfinished last line of each stream
// is kept, so memory follows the longest line, never the size of the output. Most of what a
// solver prints is log that no rule can use; such a line is recognised with memchr/memmem on the
// read buffer and passed over without being copied or trimmed.
//
// Why reading the streams apart gives what the rules give for the decoded "stdout \n stderr":
// - "\n" never occurs inside a UTF-8 sequence, so decoding line by line is decoding the whole.
// - The rules look only at ASCII keywords, digits and signs, and at white space. Decoding
//   replaces invalid bytes by U+FFFD, which is none of these, just as the invalid bytes are
//   not, and it never joins or splits ASCII characters. So the raw bytes are read as they are.
// - A "\r" in front of "\n" is white space at the end of the line, which every rule trims.
// - The joining "\n" ends stdout's last line, and an empty line sets nothing, so each stream's
//   unfinished last line is simply ended when the stream ends.
// - The last line that sets a field wins, so a field takes stderr's value if one of its lines
//   set it, and stdout's otherwise.

namespace {

constexpr std::string_view kVehiclesKeyword = "Vehicles:";
constexpr std::string_view kDistanceKeyword = "Distance:";
constexpr std::string_view kGesKeyword = "GES_TOTAL:";
constexpr std::string_view kIterationsKeyword = " iterations in ";

constexpr std::string_view kRouteKeyword = "Route";

// A value, whether a line of the stream set it (to a number or to absent), and when.
template <typename T>
struct Field {
  std::optional<T> value;
  bool set = false;
  double at = 0.0;  // seconds since the solver started

  void assign(std::optional<T> new_value, double seconds = 0.0) {
    value = new_value;
    set = true;
    at = seconds;
  }
};

template <typename T>
const Field<T>& winner(const Field<T>& earlier, const Field<T>& later) {
  return later.set ? later : earlier;
}

template <typename T>
std::optional<T> later_wins(const Field<T>& earlier, const Field<T>& later) {
  return winner(earlier, later).value;
}

struct StreamFields {
  Field<std::int32_t> vehicles;
  Field<double> distance;
  std::string distance_text;  // as the line that set `distance` spelled it
  Field<std::uint64_t> main_iters;
  Field<std::uint64_t> ges_runs;
  Field<std::uint64_t> ges_inner_iters;
};

// The count is the last token in front of the first " iterations in " of the trimmed line. A
// malformed count leaves the field as it was, unlike every other field.
void read_main_iters(std::string_view trimmed, StreamFields& fields) {
  const std::size_t keyword = trimmed.find(kIterationsKeyword);
  if (keyword == std::string_view::npos) {
    return;
  }
  const std::vector<std::string_view> tokens = split_whitespace(trimmed.substr(0, keyword));
  if (tokens.empty()) {
    return;
  }
  if (const std::optional<std::uint64_t> count = parse_u64(tokens.back())) {
    fields.main_iters.assign(count);
  }
}

// "runs=4, inner_iters=120000": pieces without "=" or with other keys change nothing.
void read_ges_pairs(std::string_view pairs, StreamFields& fields) {
  while (true) {
    const std::size_t comma = pairs.find(',');
    const std::string_view piece = trim_whitespace(pairs.substr(0, comma));
    const std::size_t equals = piece.find('=');
    if (equals != std::string_view::npos) {
      const std::string_view key = trim_whitespace(piece.substr(0, equals));
      const std::string_view value = trim_whitespace(piece.substr(equals + 1));
      if (key == "runs") {
        fields.ges_runs.assign(parse_u64(value));
      } else if (key == "inner_iters") {
        fields.ges_inner_iters.assign(parse_u64(value));
      }
    }
    if (comma == std::string_view::npos) {
      return;
    }
    pairs.remove_prefix(comma + 1);
  }
}

// Whether the line was a Distance: line: the moment for a point of the trajectory.
bool read_line(std::string_view line, double seconds, StreamFields& fields) {
  // "Vehicles:" and "Distance:" count only at the very start of the raw line.
  if (line.starts_with(kVehiclesKeyword)) {
    fields.vehicles.assign(parse_i32(trim_whitespace(line.substr(kVehiclesKeyword.size()))),
                           seconds);
  }
  const bool distance_line = line.starts_with(kDistanceKeyword);
  if (distance_line) {
    const std::string_view text = trim_whitespace(line.substr(kDistanceKeyword.size()));
    fields.distance.assign(parse_f64(text), seconds);
    fields.distance_text.assign(text);
  }
  const std::string_view trimmed = trim_whitespace(line);
  read_main_iters(trimmed, fields);
  if (trimmed.starts_with(kGesKeyword)) {
    read_ges_pairs(trimmed.substr(kGesKeyword.size()), fields);
  }
  return distance_line;
}

// Where a keyword next occurs in a chunk at or after a position. Searching the rest of the chunk
// once, rather than every line, keeps the cost of plain log lines to finding their ends.
class KeywordSearch {
 public:
  KeywordSearch(std::string_view chunk, std::string_view keyword)
      : chunk_(chunk), keyword_(keyword), found_(find_from(0)) {}

  // Whether the keyword occurs in the chunk between `begin` and `end`; `begin` never decreases.
  bool occurs_within(std::size_t begin, std::size_t end) {
    if (found_ != std::string_view::npos && found_ < begin) {
      found_ = find_from(begin);
    }
    return found_ != std::string_view::npos && found_ + keyword_.size() <= end;
  }

 private:
  // memmem rather than string_view::find, which stops at every occurrence of the first
  // character, and " iterations in " begins with the most common one.
  std::size_t find_from(std::size_t begin) const {
    const void* found =
        memmem(chunk_.data() + begin, chunk_.size() - begin, keyword_.data(), keyword_.size());
    return found == nullptr
               ? std::string_view::npos
               : static_cast<std::size_t>(static_cast<const char*>(found) - chunk_.data());
  }

  std::string_view chunk_;
  std::string_view keyword_;
  std::size_t found_;  // the next occurrence at or after the last line asked about
};

// Whether any rule can apply to a line; errs on the side of yes.
bool may_set_a_field(std::string_view line, bool read_routes) {
  return line.starts_with(kVehiclesKeyword) || line.starts_with(kDistanceKeyword) ||
         (read_routes && line.starts_with(kRouteKeyword)) ||
         KeywordSearch(line, kGesKeyword).occurs_within(0, line.size()) ||
         KeywordSearch(line, kIterationsKeyword).occurs_within(0, line.size());
}

// The lines of one stream, read chunk by chunk. `on_distance(seconds)` is called after each
// Distance: line, once the line has set the stream's fields.
class StreamParser {
 public:
  explicit StreamParser(ReadRoutes routes) : read_routes_(routes == ReadRoutes::kYes) {}

  template <typename OnDistance>
  void feed(std::string_view chunk, double seconds, OnDistance on_distance) {
    last_read_ = seconds;
    std::size_t begin = 0;
    if (!partial_.empty()) {
      const std::size_t newline = chunk.find('\n');
      partial_.append(chunk.substr(0, newline));
      if (newline == std::string_view::npos) {
        return;
      }
      end_partial_line(seconds, on_distance);
      begin = newline + 1;
    }
    KeywordSearch ges(chunk, kGesKeyword);
    KeywordSearch iterations(chunk, kIterationsKeyword);
    while (begin < chunk.size()) {
      const std::size_t newline = chunk.find('\n', begin);
      if (newline == std::string_view::npos) {
        partial_.assign(chunk.substr(begin));
        return;
      }
      const std::string_view line = chunk.substr(begin, newline - begin);
      if (line.starts_with(kVehiclesKeyword) || line.starts_with(kDistanceKeyword) ||
          (read_routes_ && line.starts_with(kRouteKeyword)) || ges.occurs_within(begin, newline) ||
          iterations.occurs_within(begin, newline)) {
        take_line(line, seconds, on_distance);
      }
      begin = newline + 1;
    }
  }

  // An unfinished last line was read with the stream's last bytes.
  template <typename OnDistance>
  void finish(OnDistance on_distance) {
    end_partial_line(last_read_, on_distance);
  }

  const StreamFields& fields() const { return fields_; }
  const RouteLines& routes() const { return routes_; }
  RouteLines&& take_routes() { return std::move(routes_); }

 private:
  template <typename OnDistance>
  void take_line(std::string_view line, double seconds, OnDistance on_distance) {
    if (read_routes_) {
      routes_.read(line);
    }
    if (read_line(line, seconds, fields_)) {
      on_distance(seconds);
    }
  }

  template <typename OnDistance>
  void end_partial_line(double seconds, OnDistance on_distance) {
    if (may_set_a_field(partial_, read_routes_)) {
      take_line(partial_, seconds, on_distance);
    }
    partial_.clear();
    // One huge line must not pin its memory for the rest of the run.
    if (partial_.capacity() > kKeptCapacity) {
      partial_.shrink_to_fit();
    }
  }

  static constexpr std::size_t kKeptCapacity = 64 * 1024;
  bool read_routes_;
  double last_read_ = 0.0;
  std::string partial_;
  StreamFields fields_;
  RouteLines routes_;
};

// The pair as it stands, with the moment the later of its two lines was read.
std::optional<TrajectoryPoint> standing_pair(const StreamFields& out, const StreamFields& err) {
  const Field<std::int32_t>& vehicles = winner(out.vehicles, err.vehicles);
  const Field<double>& distance = winner(out.distance, err.distance);
  if (!vehicles.value || !distance.value) {
    return std::nullopt;
  }
  return TrajectoryPoint{std::max(vehicles.at, distance.at), *vehicles.value, *distance.value};
}

}  // namespace

struct OutputReader::Streams {
  explicit Streams(ReadRoutes routes)
      : read_routes(routes == ReadRoutes::kYes),
        parsers{StreamParser(routes), StreamParser(routes)} {}

  // A point of the pair as it stands, at the moment the Distance: line was read.
  void take_point(double seconds) {
    if (std::optional<TrajectoryPoint> pair =
            standing_pair(parsers[0].fields(), parsers[1].fields())) {
      pair->t = seconds;
      trajectory.take(*pair);
    }
  }

  bool read_routes;
  std::array<StreamParser, 2> parsers;
  TrajectoryRecorder trajectory;
};

OutputReader::OutputReader(ReadRoutes routes) : streams_(std::make_unique<Streams>(routes)) {}
OutputReader::~OutputReader() = default;

void OutputReader::feed(OutputStream stream, std::string_view bytes, double seconds) {
  Streams& streams = *streams_;
  streams.parsers[static_cast<std::size_t>(stream)].feed(
      bytes, seconds, [&streams](double at) { streams.take_point(at); });
}

void OutputReader::finish(OutputStream stream) {
  Streams& streams = *streams_;
  streams.parsers[static_cast<std::size_t>(stream)].finish(
      [&streams](double at) { streams.take_point(at); });
}

SolverOutput OutputReader::without_solution() const {
  const StreamFields& out = streams_->parsers[0].fields();
  const StreamFields& err = streams_->parsers[1].fields();
  SolverOutput output{
      later_wins(out.vehicles, err.vehicles), later_wins(out.distance, err.distance),
      later_wins(out.main_iters, err.main_iters), later_wins(out.ges_runs, err.ges_runs),
      later_wins(out.ges_inner_iters, err.ges_inner_iters)};
  if (output.distance) {
    output.distance_text = err.distance.set ? err.distance_text : out.distance_text;
  }
  output.trajectory = streams_->trajectory.points(standing_pair(out, err));
  return output;
}

SolverOutput OutputReader::result() const& {
  SolverOutput output = without_solution();
  if (streams_->read_routes) {
    output.solution =
        printed_solution(streams_->parsers[0].routes(), streams_->parsers[1].routes());
  }
  return output;
}

SolverOutput OutputReader::result() && {
  SolverOutput output = without_solution();
  if (streams_->read_routes) {
    output.solution =
        printed_solution(streams_->parsers[0].take_routes(), streams_->parsers[1].take_routes());
  }
  return output;
}

SolverOutput parse_solver_output(std::string_view text, ReadRoutes routes) {
  OutputReader reader(routes);
  reader.feed(OutputStream::kStandardOutput, text);
  reader.finish(OutputStream::kStandardOutput);
  reader.finish(OutputStream::kStandardError);
  return std::move(reader).result();
}

}  // namespace sorvik
