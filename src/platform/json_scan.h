#pragma once

// One JSON object read member by member, without building a document: what a reader of JSON
// Lines needs when each line is a flat record and there are millions of lines. The grammar is
// RFC 8259's, as strict as a full parser: strings of valid UTF-8 without raw control
// characters, paired surrogate escapes, numbers without leading zeros, nothing after the object
// but blanks (a UTF-8 byte order mark before it is passed over).

#include <cstdint>
#include <functional>
#include <string_view>

namespace sorvik {

struct JsonValue {
  enum class Kind { kNull, kBool, kInteger, kUnsigned, kFloat, kString, kObject, kArray };
  Kind kind = Kind::kNull;
  bool boolean = false;
  std::int64_t integer = 0;            // kInteger: a negative whole number (or -0)
  std::uint64_t unsigned_integer = 0;  // kUnsigned: zero or positive
  // kFloat: a number with a fraction or an exponent, or a whole one beyond 64 bits, as strtod
  // reads it; one beyond the doubles is no JSON number here.
  double floating = 0.0;
  // kString: the decoded text. Otherwise the value as written: a number's spelling, or a
  // nested object or array whole, for a caller that wants to parse it.
  std::string_view text;
};

// Calls `member` with each member's decoded key and its value, in order (a key given twice comes
// twice). The views are valid during the call only. False when `text` is not one well-formed
// JSON object, or as soon as `member` returns false.
bool scan_json_object(
    std::string_view text,
    const std::function<bool(std::string_view key, const JsonValue& value)>& member);

}  // namespace sorvik
