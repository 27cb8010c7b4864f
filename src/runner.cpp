#include "runner.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <system_error>
#include <utility>

#include "platform/channel.h"
#include "platform/os.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/text.h"

namespace sorvik {

// ---------------------------------------------------------------------------------------------
// Reading the solver's output
//
// Output is read as it arrives and never kept. Each stream is cut into lines at "\n", and a line
// goes through a scanner that holds a fixed amount of state however long the line is: no line
// text is stored, numbers are folded into short canonical texts as their characters pass. So a
// run costs the same memory whether the solver prints ten lines, gigabytes of log, or one
// 100 MiB line without a line break. Lines that cannot match any rule are recognised in the read
// buffer itself (memchr and memmem) and skipped without scanning.
//
// Why this gives exactly what the rules give for the whole text "stdout \n stderr", decoded:
// - "\n" never occurs inside a UTF-8 sequence, so decoding line by line is decoding the whole.
// - The rules look only at ASCII keywords, ASCII digits and signs, and white space. A byte
//   sequence that decoding replaces by U+FFFD is none of these, and neither is U+FFFD, so the
//   raw bytes are scanned as they are; only multi-byte white space needs decoding.
// - A "\r" in front of "\n" is white space at the end of the line, which every rule trims.
// - The joining "\n" ends stdout's last line, and an empty line sets nothing, so each stream's
//   unterminated last line is simply ended at the end of the stream.
// - The last line that sets a field wins, so the joined text's value of a field is the one
//   from stderr if one of its lines set the field, and the one from stdout otherwise.
// ---------------------------------------------------------------------------------------------

namespace {

constexpr std::string_view kVehiclesKeyword = "Vehicles:";
constexpr std::string_view kDistanceKeyword = "Distance:";
constexpr std::string_view kGesKeyword = "GES_TOTAL:";
constexpr std::string_view kIterationsKeyword = " iterations in ";
static_assert(kVehiclesKeyword.size() == kDistanceKeyword.size());

// One character as the rules see it. Every character that is not ASCII counts as 0, like NUL:
// no rule has a use for either beyond "not white space, not part of any keyword or number".
struct Unit {
  char ascii;
  bool white;
};

constexpr char kOther = '\0';

// The ASCII members of White_Space: tab to carriage return, and space.
bool is_ascii_white(unsigned char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

// Turns bytes into units. Only lead bytes of multi-byte white space are held until their
// sequence is complete (C2 starts U+0085 and U+00A0, E1 U+1680, E2 U+2000 to U+205F, E3
// U+3000); every other byte that is not ASCII is a unit of its own. A character of several
// bytes thus becomes several units, which no rule can tell from one: a run of them spoils a
// keyword, token or number exactly as one does.
class UnitDecoder {
 public:
  template <typename Sink>
  void push(unsigned char byte, Sink&& sink) {
    if (held_count_ > 0) {
      if (byte >= 0x80 && byte <= 0xBF) {
        held_[held_count_++] = static_cast<char>(byte);
        if (held_count_ == needed_) {
          const Utf8Step step = decode_utf8_at(std::string_view(held_.data(), held_count_), 0);
          sink(Unit{kOther, step.valid && is_unicode_whitespace(step.code_point)});
          held_count_ = 0;
        }
        return;
      }
      flush(sink);
    }
    if (byte < 0x80) {
      sink(Unit{static_cast<char>(byte), is_ascii_white(byte)});
      return;
    }
    needed_ = byte == 0xC2 ? 2 : (byte >= 0xE1 && byte <= 0xE3) ? 3 : 0;
    if (needed_ == 0) {
      sink(Unit{kOther, false});
      return;
    }
    held_[0] = static_cast<char>(byte);
    held_count_ = 1;
  }

  // An incomplete sequence at the end of a line is one character that is not white space.
  template <typename Sink>
  void flush(Sink&& sink) {
    if (held_count_ > 0) {
      held_count_ = 0;
      sink(Unit{kOther, false});
    }
  }

 private:
  std::array<char, 3> held_{};
  std::size_t held_count_ = 0;
  std::size_t needed_ = 0;
};

// An integer's text, kept short: leading zeros change no value and are dropped, and a text with
// more significant digits than the 20 of 2^64-1 is out of range for both integer kinds. The short
// text goes to the shared parsers, which judge sign and range as for any other text.
class IntegerText {
 public:
  // False once the text can no longer be an integer.
  bool push(char c) {
    if (c == '+' || c == '-') {
      if (sign_ != 0 || seen_digit_) {
        return false;
      }
      sign_ = c;
      return true;
    }
    if (c < '0' || c > '9') {
      return false;
    }
    seen_digit_ = true;
    if (c == '0' && count_ == 0) {
      return true;
    }
    if (count_ == digits_.size()) {
      return false;
    }
    digits_[count_++] = c;
    return true;
  }

  void clear() {
    count_ = 0;
    sign_ = 0;
    seen_digit_ = false;
  }

  std::optional<std::string> text() const {
    std::string text;
    if (sign_ != 0) {
      text.push_back(sign_);
    }
    if (count_ == 0 && seen_digit_) {
      text.push_back('0');
    }
    text.append(digits_.data(), count_);
    return text;
  }

 private:
  std::array<char, 20> digits_{};
  std::size_t count_ = 0;
  char sign_ = 0;
  bool seen_digit_ = false;
};

// A floating-point text, checked against the grammar as it passes and folded into a canonical
// text of the same value: "0.", the significant digits, "e" and the decimal exponent. Only the
// first kKeptDigits significant digits are kept; the halfway points between neighbouring doubles,
// subnormals included, have at most 767 significant digits, so later digits can only tell
// whether the value lies exactly on such a point or beyond it, and one extra "1" digit says the
// latter. strtod rounds the canonical text exactly as it rounds the original.
class DecimalText {
 public:
  bool push(char c) {
    switch (part_) {
      case Part::start:
        if (c == '+' || c == '-') {
          negative_ = c == '-';
          part_ = Part::after_sign;
          return true;
        }
        [[fallthrough]];
      case Part::after_sign:
        if (is_letter(c)) {
          part_ = Part::word;
          return push_letter(c);
        }
        if (c == '.') {
          part_ = Part::fraction;
          return true;
        }
        part_ = Part::integer;
        return push_mantissa_digit(c, false);
      case Part::word:
        return push_letter(c);
      case Part::integer:
        if (c == '.') {
          part_ = Part::fraction;
          return true;
        }
        return push_exponent_mark(c) || push_mantissa_digit(c, false);
      case Part::fraction:
        return push_exponent_mark(c) || push_mantissa_digit(c, true);
      case Part::exponent_mark:
        if (c == '+' || c == '-') {
          exponent_negative_ = c == '-';
          part_ = Part::exponent_sign;
          return true;
        }
        [[fallthrough]];
      case Part::exponent_sign:
      case Part::exponent:
        part_ = Part::exponent;
        return push_exponent_digit(c);
    }
    return false;
  }

  std::optional<std::string> text() const {
    const std::string sign = negative_ ? "-" : "";
    switch (part_) {
      case Part::word:
        if (word_ == "inf" || word_ == "infinity" || word_ == "nan") {
          return sign + word_;
        }
        return std::nullopt;
      case Part::integer:
      case Part::fraction:
      case Part::exponent:
        if (mantissa_digits_ == 0) {
          return std::nullopt;
        }
        if (significant_.empty()) {
          return sign + "0";
        }
        return sign + "0." + significant_ + (sticky_ ? "1" : "") + "e" +
               std::to_string(exponent_base_ +
                              (exponent_negative_ ? -exponent_ : exponent_));
      default:
        return std::nullopt;
    }
  }

 private:
  enum class Part {
    start,
    after_sign,
    word,
    integer,
    fraction,
    exponent_mark,
    exponent_sign,
    exponent,
  };

  static constexpr std::size_t kKeptDigits = 800;
  // Larger exponents give infinity or zero either way; only a line of about 10^15 digits could
  // bring the value back into range.
  static constexpr std::int64_t kExponentCap = 1'000'000'000'000'000;

  static bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

  bool push_letter(char c) {
    if (!is_letter(c) || word_.size() == std::string_view("infinity").size()) {
      return false;
    }
    word_.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return true;
  }

  bool push_mantissa_digit(char c, bool in_fraction) {
    if (c < '0' || c > '9') {
      return false;
    }
    ++mantissa_digits_;
    if (significant_.empty() && c == '0') {
      exponent_base_ -= in_fraction ? 1 : 0;
      return true;
    }
    exponent_base_ += in_fraction ? 0 : 1;
    if (significant_.size() < kKeptDigits) {
      significant_.push_back(c);
    } else if (c != '0') {
      sticky_ = true;
    }
    return true;
  }

  bool push_exponent_mark(char c) {
    if ((c != 'e' && c != 'E') || mantissa_digits_ == 0) {
      return false;
    }
    part_ = Part::exponent_mark;
    return true;
  }

  bool push_exponent_digit(char c) {
    if (c < '0' || c > '9') {
      return false;
    }
    exponent_ = std::min(exponent_ * 10 + (c - '0'), kExponentCap);
    return true;
  }

  Part part_ = Part::start;
  bool negative_ = false;
  std::string word_;
  std::string significant_;
  std::uint64_t mantissa_digits_ = 0;
  std::int64_t exponent_base_ = 0;  // decimal exponent of "0.<significant digits>"
  bool sticky_ = false;
  bool exponent_negative_ = false;
  std::int64_t exponent_ = 0;
};

// A word short enough to be one of the GES_TOTAL keys; anything longer is no key of ours.
class KeyText {
 public:
  bool push(char c) {
    if (c == kOther || length_ == text_.size()) {
      return false;
    }
    text_[length_++] = c;
    return true;
  }
  std::optional<std::string> text() const { return std::string(text_.data(), length_); }

 private:
  std::array<char, 11> text_{};  // "inner_iters"
  std::size_t length_ = 0;
};

// The trimmed form of a run of units, fed one unit at a time: white space at either end is
// dropped, and white space inside makes the text one that no number grammar or key accepts.
template <typename Text>
class Trimmed {
 public:
  void push(Unit unit) {
    switch (phase_) {
      case Phase::leading:
        if (unit.white) {
          return;
        }
        phase_ = Phase::body;
        [[fallthrough]];
      case Phase::body:
        if (unit.white) {
          phase_ = Phase::trailing;
        } else if (!text_.push(unit.ascii)) {
          phase_ = Phase::spoiled;
        }
        return;
      case Phase::trailing:
        if (!unit.white) {
          phase_ = Phase::spoiled;
        }
        return;
      case Phase::spoiled:
        return;
    }
  }

  // The canonical text, or none when the trimmed text cannot be a number (or key).
  std::optional<std::string> text() const {
    return phase_ == Phase::spoiled ? std::nullopt : text_.text();
  }

 private:
  enum class Phase { leading, body, trailing, spoiled };
  Phase phase_ = Phase::leading;
  Text text_;
};

std::optional<std::int32_t> read_i32(const std::optional<std::string>& text) {
  return text ? parse_i32(*text) : std::nullopt;
}
std::optional<std::uint64_t> read_u64(const std::optional<std::string>& text) {
  return text ? parse_u64(*text) : std::nullopt;
}
std::optional<double> read_f64(const std::optional<std::string>& text) {
  return text ? parse_f64(*text) : std::nullopt;
}

// A value with whether any line of the stream set it (to a number or to absent).
template <typename T>
struct Field {
  std::optional<T> value;
  bool set = false;

  void assign(std::optional<T> new_value) {
    value = new_value;
    set = true;
  }
};

template <typename T>
std::optional<T> later_wins(const Field<T>& earlier, const Field<T>& later) {
  return later.set ? later.value : earlier.value;
}

struct StreamFields {
  Field<std::int32_t> vehicles;
  Field<double> distance;
  Field<std::uint64_t> main_iters;
  Field<std::uint64_t> ges_runs;
  Field<std::uint64_t> ges_inner_iters;
};

// Failure function of kIterationsKeyword for the Knuth-Morris-Pratt search: after a mismatch
// with `q` characters matched, the longest proper prefix that is also a suffix of those q.
constexpr std::array<std::size_t, kIterationsKeyword.size() + 1> iterations_fallback() {
  std::array<std::size_t, kIterationsKeyword.size() + 1> fallback{};
  std::size_t k = 0;
  for (std::size_t q = 2; q <= kIterationsKeyword.size(); ++q) {
    while (k > 0 && kIterationsKeyword[k] != kIterationsKeyword[q - 1]) {
      k = fallback[k];
    }
    if (kIterationsKeyword[k] == kIterationsKeyword[q - 1]) {
      ++k;
    }
    fallback[q] = k;
  }
  return fallback;
}
constexpr auto kIterationsFallback = iterations_fallback();

// Finds the first " iterations in " of the trimmed line and reads the last token in front of
// it. An occurrence belongs to the trimmed line when something that is not white space comes
// before it (then its leading space is not leading white space) and after it (then its
// trailing space is not trailing white space).
class IterationsSearch {
 public:
  void push(Unit unit) {
    if (state_ == State::confirmed) {
      return;
    }
    if (state_ == State::found) {
      if (!unit.white) {
        state_ = State::confirmed;
      }
      return;
    }
    track_token(unit);
    const std::size_t before = matched_;
    while (matched_ > 0 && kIterationsKeyword[matched_] != unit.ascii) {
      matched_ = kIterationsFallback[matched_];
    }
    if (kIterationsKeyword[matched_] == unit.ascii) {
      ++matched_;
    }
    if (matched_ == 1) {
      // A new occurrence may start at this space; what stands in front of it is the last token.
      candidate_ = token_;
    } else if (matched_ > 1 && matched_ != before + 1) {
      // After a fallback the occurrence starts inside the keyword, behind "iterations" or "in".
      candidate_.present = true;
      candidate_.valid = false;
    }
    if (matched_ == kIterationsKeyword.size()) {
      if (candidate_.present) {
        state_ = State::found;
        count_ = candidate_.valid ? read_u64(candidate_.text.text()) : std::nullopt;
      } else {
        matched_ = kIterationsFallback[matched_];
        candidate_.present = true;
        candidate_.valid = false;
      }
    }
  }

  // The count in front of the first occurrence, at the end of the line.
  std::optional<std::uint64_t> count() const {
    return state_ == State::confirmed ? count_ : std::nullopt;
  }

 private:
  struct Token {
    IntegerText text;
    bool present = false;  // some character other than white space came before
    bool valid = true;     // still a possible unsigned integer
  };

  void track_token(Unit unit) {
    if (unit.white) {
      in_token_ = false;
      return;
    }
    if (!in_token_) {
      token_.text.clear();
      token_.present = true;
      token_.valid = true;
      in_token_ = true;
    }
    token_.valid = token_.valid && token_.text.push(unit.ascii);
  }

  enum class State { searching, found, confirmed };
  State state_ = State::searching;
  std::size_t matched_ = 0;
  Token token_;
  bool in_token_ = false;
  Token candidate_;
  std::optional<std::uint64_t> count_;
};

// The key=value pairs of a GES_TOTAL line, one "," separated piece at a time.
class GesPairs {
 public:
  void push(Unit unit, StreamFields& fields) {
    if (unit.ascii == ',') {
      end_piece(fields);
      *this = GesPairs{};
    } else if (!has_equals_ && unit.ascii == '=') {
      has_equals_ = true;
    } else if (!has_equals_) {
      key_.push(unit);
    } else {
      value_.push(unit);
    }
  }

  void end_piece(StreamFields& fields) const {
    if (!has_equals_) {
      return;
    }
    const std::optional<std::string> key = key_.text();
    if (key == "runs") {
      fields.ges_runs.assign(read_u64(value_.text()));
    } else if (key == "inner_iters") {
      fields.ges_inner_iters.assign(read_u64(value_.text()));
    }
  }

 private:
  bool has_equals_ = false;
  Trimmed<KeyText> key_;
  Trimmed<IntegerText> value_;
};

// Every rule applied to one line, one unit at a time.
class LineScanner {
 public:
  void push(Unit unit, StreamFields& fields) {
    // Most lines are soon known to be neither a value line nor a GES_TOTAL line; from then on
    // only the search for " iterations in " needs each unit.
    if (head_ != Head::other || trimmed_head_ != Head::other) {
      push_raw_head(unit);
      push_trimmed_head(unit, fields);
    }
    iterations_.push(unit);
  }

  void end(StreamFields& fields) const {
    if (head_ == Head::vehicles) {
      fields.vehicles.assign(read_i32(vehicles_.text()));
    } else if (head_ == Head::distance) {
      fields.distance.assign(read_f64(distance_.text()));
    }
    if (const std::optional<std::uint64_t> count = iterations_.count()) {
      fields.main_iters.assign(count);
    }
    if (trimmed_head_ == Head::ges_total) {
      ges_.end_piece(fields);
    }
  }

 private:
  enum class Head { undecided, vehicles, distance, ges_total, other };

  // "Vehicles:" and "Distance:" count only at the very start of the raw line.
  void push_raw_head(Unit unit) {
    switch (head_) {
      case Head::undecided:
        maybe_vehicles_ = maybe_vehicles_ && unit.ascii == kVehiclesKeyword[head_length_];
        maybe_distance_ = maybe_distance_ && unit.ascii == kDistanceKeyword[head_length_];
        ++head_length_;
        if (!maybe_vehicles_ && !maybe_distance_) {
          head_ = Head::other;
        } else if (head_length_ == kVehiclesKeyword.size()) {
          head_ = maybe_vehicles_ ? Head::vehicles : Head::distance;
        }
        return;
      case Head::vehicles:
        vehicles_.push(unit);
        return;
      case Head::distance:
        distance_.push(unit);
        return;
      default:
        return;
    }
  }

  // "GES_TOTAL:" counts at the start of the trimmed line.
  void push_trimmed_head(Unit unit, StreamFields& fields) {
    if (trimmed_head_ == Head::undecided) {
      if (trimmed_length_ == 0 && unit.white) {
        return;
      }
      if (unit.ascii != kGesKeyword[trimmed_length_]) {
        trimmed_head_ = Head::other;
      } else if (++trimmed_length_ == kGesKeyword.size()) {
        trimmed_head_ = Head::ges_total;
      }
    } else if (trimmed_head_ == Head::ges_total) {
      ges_.push(unit, fields);
    }
  }

  Head head_ = Head::undecided;
  std::size_t head_length_ = 0;
  bool maybe_vehicles_ = true;
  bool maybe_distance_ = true;
  Trimmed<IntegerText> vehicles_;
  Trimmed<DecimalText> distance_;
  Head trimmed_head_ = Head::undecided;
  std::size_t trimmed_length_ = 0;
  GesPairs ges_;
  IterationsSearch iterations_;
};

bool starts_with(const char* begin, const char* end, std::string_view prefix) {
  // The first byte alone rules out almost every line, without a call to memcmp.
  return static_cast<std::size_t>(end - begin) >= prefix.size() && *begin == prefix.front() &&
         std::memcmp(begin, prefix.data(), prefix.size()) == 0;
}

// Whether a whole line may set vehicles, distance or the GES counters. Errs on the side of
// yes: every byte that is not ASCII is skipped as if it were white space, and the scanner
// decides.
bool may_set_head_value(const char* begin, const char* end) {
  const char* first = begin;
  while (first != end && (is_ascii_white(static_cast<unsigned char>(*first)) ||
                          static_cast<unsigned char>(*first) >= 0x80)) {
    ++first;
  }
  if (first == begin &&
      (starts_with(begin, end, kVehiclesKeyword) || starts_with(begin, end, kDistanceKeyword))) {
    return true;
  }
  return starts_with(first, end, kGesKeyword);
}

const char* find_iterations_keyword(const char* begin, const char* end) {
  const void* found = memmem(begin, static_cast<std::size_t>(end - begin),
                             kIterationsKeyword.data(), kIterationsKeyword.size());
  return found != nullptr ? static_cast<const char*>(found) : end;
}

// The lines of one stream, read chunk by chunk.
class StreamParser {
 public:
  void feed(std::string_view bytes) {
    const char* position = bytes.data();
    const char* const end = position + bytes.size();
    if (mid_line_) {
      const char* line_end = find_line_end(position, end);
      scan(position, line_end);
      if (line_end == end) {
        return;
      }
      end_line();
      position = line_end + 1;
    }
    // Whole lines in the chunk are scanned only if a rule can apply to them; " iterations in "
    // is looked for once over the rest of the chunk rather than once per line.
    const char* keyword = find_iterations_keyword(position, end);
    while (position != end) {
      const char* line_end = find_line_end(position, end);
      if (line_end == end) {
        mid_line_ = true;
        scan(position, end);
        return;
      }
      if (keyword < line_end || may_set_head_value(position, line_end)) {
        scan(position, line_end);
        end_line();
      }
      position = line_end + 1;
      if (keyword < position) {
        keyword = find_iterations_keyword(position, end);
      }
    }
  }

  void finish() {
    if (mid_line_) {
      end_line();
    }
  }

  const StreamFields& fields() const { return fields_; }

 private:
  static const char* find_line_end(const char* begin, const char* end) {
    const void* newline = std::memchr(begin, '\n', static_cast<std::size_t>(end - begin));
    return newline != nullptr ? static_cast<const char*>(newline) : end;
  }

  void scan(const char* begin, const char* end) {
    for (const char* byte = begin; byte != end; ++byte) {
      decoder_.push(static_cast<unsigned char>(*byte),
                    [this](Unit unit) { line_.push(unit, fields_); });
    }
  }

  void end_line() {
    decoder_.flush([this](Unit unit) { line_.push(unit, fields_); });
    line_.end(fields_);
    line_ = LineScanner{};
    mid_line_ = false;
  }

  UnitDecoder decoder_;
  LineScanner line_;
  StreamFields fields_;
  bool mid_line_ = false;
};

}  // namespace

struct OutputReader::Streams {
  std::array<StreamParser, 2> parsers;
};

OutputReader::OutputReader() : streams_(std::make_unique<Streams>()) {}
OutputReader::~OutputReader() = default;

void OutputReader::feed(OutputStream stream, std::string_view bytes) {
  streams_->parsers[static_cast<std::size_t>(stream)].feed(bytes);
}

void OutputReader::finish(OutputStream stream) {
  streams_->parsers[static_cast<std::size_t>(stream)].finish();
}

SolverOutput OutputReader::result() const {
  const StreamFields& out = streams_->parsers[0].fields();
  const StreamFields& err = streams_->parsers[1].fields();
  return SolverOutput{later_wins(out.vehicles, err.vehicles),
                      later_wins(out.distance, err.distance),
                      later_wins(out.main_iters, err.main_iters),
                      later_wins(out.ges_runs, err.ges_runs),
                      later_wins(out.ges_inner_iters, err.ges_inner_iters)};
}

SolverOutput parse_solver_output(std::string_view text) {
  OutputReader reader;
  reader.feed(OutputStream::standard_output, text);
  reader.finish(OutputStream::standard_output);
  reader.finish(OutputStream::standard_error);
  return reader.result();
}

// ---------------------------------------------------------------------------------------------
// One solver run
// ---------------------------------------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

// Whole seconds plus the nanoseconds over 1e9; never negative, even if the clock misbehaves.
double seconds_since(Clock::time_point start) {
  const auto elapsed = Clock::now() - start;
  if (elapsed < Clock::duration::zero()) {
    return 0.0;
  }
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
  return static_cast<double>(nanoseconds / 1'000'000'000) +
         static_cast<double>(nanoseconds % 1'000'000'000) / 1e9;
}

std::string run_name(std::string_view instance_path) {
  const std::optional<std::string_view> name = file_name(instance_path);
  if (!name) {
    return "<invalid>";
  }
  const std::string_view stem = name_stem(*name);
  return is_valid_utf8(stem) ? std::string(stem) : "<invalid>";
}

// Every record starts here, so that name and runtime are filled alike for every outcome. The
// runtime ends now.
RunResult new_record(const SolverJob& job, Clock::time_point start) {
  RunResult record;
  record.name = run_name(job.instance_path);
  record.runtime_s = seconds_since(start);
  return record;
}

ChildCommand solver_command(const SolverJob& job, const SolverSettings& settings) {
  ChildCommand command;
  command.arguments = {settings.solver_path, job.instance_path, std::to_string(settings.time_limit),
                       std::to_string(job.seed), settings.initial_method};
  command.working_directory = settings.project_root;
  command.environment = environment_with("GES_THREADS", "1");
  return command;
}

// What happened to the child; `failure` is the system's text when it could not be started or
// waited for.
struct ChildOutcome {
  std::optional<std::string> failure;
  ChildExit exit;
};

ChildOutcome run_child(const SolverJob& job, const SolverSettings& settings, OutputReader& reader) {
  Result<CapturedChild> child = start_captured(solver_command(job, settings));
  if (!child.ok()) {
    return ChildOutcome{child.error(), {}};
  }
  const Result<Done> drained =
      drain_output(child.value(), [&reader](int stream, std::string_view bytes) {
        reader.feed(static_cast<OutputStream>(stream), bytes);
      });
  // Waited for even when draining failed, so that no child is left behind.
  const Result<ChildExit> exit = wait_child(child.value());
  if (!drained.ok()) {
    return ChildOutcome{drained.error(), {}};
  }
  if (!exit.ok()) {
    return ChildOutcome{exit.error(), {}};
  }
  return ChildOutcome{std::nullopt, exit.value()};
}

RunResult judge_run(RunResult record, const ChildExit& exit, const SolverOutput& output) {
  record.vehicles = output.vehicles;
  record.distance = output.distance;
  record.main_iters = output.main_iters;
  record.ges_runs = output.ges_runs;
  record.ges_inner_iters = output.ges_inner_iters;
  if (exit.code != 0) {
    record.error = "solver exited with code " + std::to_string(exit.code.value_or(-1));
  } else if (!output.vehicles || !output.distance) {
    record.error = "failed to parse Vehicles/Distance from solver output";
  }
  return record;
}

RunResult run_solver_checked(const SolverJob& job, const SolverSettings& settings,
                             Clock::time_point start) {
  OutputReader reader;
  const ChildOutcome outcome = run_child(job, settings, reader);
  RunResult record = new_record(job, start);
  if (outcome.failure) {
    record.error = "failed to start solver: " + *outcome.failure;
    return record;
  }
  reader.finish(OutputStream::standard_output);
  reader.finish(OutputStream::standard_error);
  return judge_run(std::move(record), outcome.exit, reader.result());
}

// A failure of our own while running a job (an allocation that fails, say) becomes that run's
// failed record: the result is kept and the other runs go on.
RunResult internal_failure(const SolverJob& job, Clock::time_point start, const char* reason) {
  RunResult record = new_record(job, start);
  record.error = std::string("internal error: ") + reason;
  return record;
}

template <typename Run>
RunResult guarded_run(const SolverJob& job, Clock::time_point start, Run&& run) {
  try {
    return run();
  } catch (const std::exception& error) {
    return internal_failure(job, start, error.what());
  } catch (...) {
    return internal_failure(job, start, "unknown exception");
  }
}

}  // namespace

RunResult run_solver(const SolverJob& job, const SolverSettings& settings) {
  const Clock::time_point start = Clock::now();
  return guarded_run(job, start, [&] { return run_solver_checked(job, settings, start); });
}

// ---------------------------------------------------------------------------------------------
// The worker pool
// ---------------------------------------------------------------------------------------------

namespace {

std::vector<SolverJob> make_jobs(const std::vector<std::string>& run_list, const Args& args) {
  std::vector<SolverJob> jobs;
  jobs.reserve(run_list.size());
  for (std::size_t i = 0; i < run_list.size(); ++i) {
    // Unsigned arithmetic wraps modulo 2^64, as the seeds of the offset mode must.
    const std::uint64_t offset = args.seed_mode == SeedMode::offset ? i : 0;
    jobs.push_back(SolverJob{run_list[i], args.base_seed + offset});
  }
  return jobs;
}

std::string announcement(std::size_t total, std::size_t workers, const Args& args) {
  return "Running " + std::to_string(total) + " instances with jobs=" + std::to_string(workers) +
         ", time_limit=" + std::to_string(args.time_limit) +
         "s, base_seed=" + std::to_string(args.base_seed) +
         ", seed_mode=" + std::string(seed_mode_name(args.seed_mode)) +
         ", initial_method=" + args.initial_method + ", GES_THREADS=1\n";
}

template <typename T>
std::string number_or_dash(const std::optional<T>& value) {
  return value ? std::to_string(*value) : "-";
}

std::string progress_line(std::size_t count, std::size_t total, const RunResult& run) {
  // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on "x" + std::string&&.
  std::string line = "[";
  line.append(pad_left(std::to_string(count), 3)).append("/").append(std::to_string(total));
  line.append("] ").append(pad_right(run.name, 15));
  line.append(" ").append(pad_right(run.error ? "fail" : "ok", 4));
  line.append(" veh=").append(number_or_dash(run.vehicles));
  line.append(" dist=").append(run.distance ? format_fixed(*run.distance, 2) : "-");
  line.append(" ges_inner=").append(number_or_dash(run.ges_inner_iters));
  line.append(" t=").append(format_fixed(run.runtime_s, 1)).append("s\n");
  return line;
}

// Writes and flushes at once, so that a pipe such as "| tee" shows every line as it comes.
// False once the output has failed.
bool write_line(std::ostream& out, const std::string& line) {
  out << line << std::flush;
  return out.good();
}

// What the workers share. Only `next_job` and `stop` change; the queue locks for itself.
struct PoolState {
  const std::vector<SolverJob>& jobs;
  const SolverSettings& settings;
  const PoolHooks& hooks;
  std::atomic<std::size_t> next_job{0};
  std::atomic<bool> stop{false};  // no further job is handed out
  Channel<RunResult> results{1};  // the one sender at the start is the driver's
};

void work(PoolState& pool) {
  SenderGuard<RunResult> sender(pool.results);
  while (!pool.stop.load()) {
    const std::size_t index = pool.next_job.fetch_add(1);
    if (index >= pool.jobs.size()) {
      return;
    }
    const SolverJob& job = pool.jobs[index];
    try {
      const Clock::time_point start = Clock::now();
      pool.results.send(
          guarded_run(job, start, [&] { return pool.hooks.run_job(job, pool.settings); }));
    } catch (...) {
      // Not even a failed record could be made or queued: memory is gone. This one result is
      // lost, and the worker goes on with the next job.
    }
  }
}

std::string spawn_failure(const std::system_error& error) {
  const std::error_category& category = error.code().category();
  if (category == std::generic_category() || category == std::system_category()) {
    return "failed to spawn thread: " + os_error_text(error.code().value());
  }
  return std::string("failed to spawn thread: ") + error.what();
}

// Joins every started worker however the pool is left, so that no thread outlives the call.
class Workers {
 public:
  explicit Workers(std::size_t count) { threads_.reserve(count); }
  ~Workers() {
    for (std::thread& thread : threads_) {
      thread.join();
    }
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Starts one worker with a sending end of its own. When the thread cannot be started, gives
  // the reason and hands that sending end back.
  std::optional<std::string> start(PoolState& pool) {
    pool.results.add_sender();
    try {
      threads_.push_back(pool.hooks.start_thread([&pool] { work(pool); }));
      return std::nullopt;
    } catch (const std::system_error& error) {
      pool.results.drop_sender();
      return spawn_failure(error);
    } catch (const std::exception& error) {
      pool.results.drop_sender();
      return std::string("failed to spawn thread: ") + error.what();
    }
  }

 private:
  std::vector<std::thread> threads_;
};

std::vector<RunResult> collect(PoolState& pool, std::ostream& out) {
  const std::size_t total = pool.jobs.size();
  std::vector<RunResult> results;
  results.reserve(total);
  bool writing = true;
  while (results.size() < total) {
    std::optional<RunResult> run = pool.results.receive();
    if (!run) {
      break;
    }
    results.push_back(std::move(*run));
    if (writing && !write_line(out, progress_line(results.size(), total, results.back()))) {
      // Nobody sees our output any more: start nothing new, but let the running solvers end
      // and keep their results.
      writing = false;
      pool.stop.store(true);
    }
  }
  return results;
}

Result<std::vector<RunResult>> run_pool(PoolState& pool, std::size_t worker_count,
                                        std::ostream& out) {
  std::optional<std::string> failure;
  std::vector<RunResult> results;
  {
    Workers workers(worker_count);
    for (std::size_t i = 0; i < worker_count && !failure; ++i) {
      failure = workers.start(pool);
    }
    if (failure) {
      pool.stop.store(true);
    }
    // The driver gives up its own sender once every worker holds one, so that the queue
    // closes when the last worker ends.
    pool.results.drop_sender();
    if (!failure) {
      try {
        results = collect(pool, out);
      } catch (const std::exception& error) {
        // Our own failure (memory, say) while collecting: no run is started any more, and the
        // workers are joined once their running solvers end.
        pool.stop.store(true);
        failure = std::string("internal error: ") + error.what();
      }
    }
  }
  if (failure) {
    return Error{*failure};
  }
  return results;
}

}  // namespace

Result<std::vector<RunResult>> run_worker_pool(const std::vector<std::string>& run_list,
                                               const Args& args, const std::string& solver_path,
                                               const std::string& project_root, std::ostream& out) {
  return run_worker_pool(run_list, args, solver_path, project_root, out, PoolHooks{});
}

Result<std::vector<RunResult>> run_worker_pool(const std::vector<std::string>& run_list,
                                               const Args& args, const std::string& solver_path,
                                               const std::string& project_root, std::ostream& out,
                                               const PoolHooks& hooks) {
  const std::uint64_t requested = std::max<std::uint64_t>(args.jobs, 1);
  const auto worker_count =
      static_cast<std::size_t>(std::min<std::uint64_t>(run_list.size(), requested));
  if (!write_line(out, announcement(run_list.size(), worker_count, args))) {
    return std::vector<RunResult>{};
  }
  const std::vector<SolverJob> jobs = make_jobs(run_list, args);
  const SolverSettings settings{solver_path, args.time_limit, args.initial_method, project_root};
  PoolState pool{jobs, settings, hooks};
  return run_pool(pool, worker_count, out);
}

}  // namespace sorvik
