#pragma once

// Text and number primitives shared by every subsystem. Everything here works on UTF-8 byte
// strings; nothing depends on the C locale.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvik {

// Case folding of A-Z / a-z only: names, keys and option values must never change case outside
// ASCII, whatever the locale says.
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

// One decoding step of UTF-8 at `pos`. An ill-formed sequence yields U+FFFD, `valid` false, and
// the length of its maximal subpart, so that lossy decoding replaces each maximal subpart by
// exactly one U+FFFD.
struct Utf8Step {
  char32_t code_point;
  std::size_t length;
  bool valid;
};
Utf8Step decode_utf8_at(std::string_view text, std::size_t pos);

bool is_valid_utf8(std::string_view text);
// Only bytes below 0x80: then a byte is a character, and no decoding is needed.
bool is_ascii(std::string_view text);
// Valid text comes back unchanged; each maximal invalid subpart becomes one U+FFFD.
std::string utf8_lossy(std::string_view text);
// The code points of `text`, decoded lossily.
std::u32string utf8_code_points(std::string_view text);
// Number of code points, an invalid subpart counting as one: what padding widths count.
std::size_t utf8_length(std::string_view text);
void append_utf8(std::string& out, char32_t code_point);

// The 25 code points of Unicode's White_Space property.
bool is_unicode_whitespace(char32_t code_point);
// The 65 control characters of Unicode's Cc category: C0 (U+0000-U+001F), DEL and C1
// (U+0080-U+009F).
bool is_control_character(char32_t code_point);
// Strips White_Space at both ends; invalid bytes are never white space.
std::string_view trim_whitespace(std::string_view text);
// The maximal runs of non-White_Space characters, in order.
std::vector<std::string_view> split_whitespace(std::string_view text);

// Whole-text number grammars. Anything before or after the number makes the text invalid.
// Unsigned: optional "+", one or more ASCII digits, at most 2^64-1.
std::optional<std::uint64_t> parse_u64(std::string_view text);
// Signed: optional "+" or "-", one or more ASCII digits, within 32 bits.
std::optional<std::int32_t> parse_i32(std::string_view text);
// Optional sign, then "inf", "infinity" or "nan" in any case, or a decimal number with at least
// one digit, an optional fraction and an optional exponent. Overflow reads as infinity and
// underflow as zero, both successfully; hexadecimal forms and digit separators are refused.
std::optional<double> parse_f64(std::string_view text);

// "{:.N}": fixed point with N decimals (printf rounding); inf, -inf and NaN for the others.
std::string format_fixed(double value, int decimals);
// "{:+.N}": the same with the sign always shown; +inf for positive infinity, NaN unsigned.
std::string format_fixed_signed(double value, int decimals);
// "{:+}" of an integer: +0, +1, -2.
std::string format_signed(std::int64_t value);
// "{:>W}" and "{:<W}": pad with spaces to W code points; a longer text is never cut.
std::string pad_left(std::string_view text, std::size_t width);
std::string pad_right(std::string_view text, std::size_t width);

}  // namespace sorvik
