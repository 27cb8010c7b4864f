/*
 * Turns bytes into characters and back, and text into numbers and back. The walks over UTF-8 text
 * here go through decode_utf8_at, whose step is at least one byte long even on ill-formed input,
 * so adding its length moves a loop on to the end of the text. Reading a number checks the whole
 * grammar before a value is given, so a partly numeric text yields nothing rather than its leading
 * number. The functions share no state; views that are returned point into the caller's text,
 * which must outlive them.
 */
#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace sorvik {

namespace {

// Shifts a letter of the 26 starting at `from` to the same place after `to`: 'Q' is 81, and 81 -
// 65 + 97 gives 113, 'q'. Bytes of multi-byte characters fall outside the range whether char is
// signed or not, so folding leaves them intact.
char fold_byte(char c, char from, char to) {
  if (c >= from && c <= static_cast<char>(from + 25)) {
    return static_cast<char>(c - from + to);
  }
  return c;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// The accepted range of the second byte of a sequence depends on its lead byte; this is what
// rules out overlong forms, surrogates and code points above U+10FFFF.
struct LeadInfo {
  // Bytes in the whole sequence, lead included.
  std::size_t length;
  // Both bounds are inclusive; later bytes take the full 0x80 to 0xBF.
  unsigned char second_low;
  unsigned char second_high;
};

// Gives nothing for a byte that cannot begin a multi-byte sequence: a stray continuation byte,
// 0xC0, 0xC1, or 0xF5 and above. ASCII is handled before this is asked.
std::optional<LeadInfo> lead_info(unsigned char lead) {
  if (in_range(lead, 0xC2, 0xDF))
    return LeadInfo{2, 0x80, 0xBF};
  // A second byte below 0xA0 would encode a value under U+0800, which fits in two bytes.
  if (lead == 0xE0)
    return LeadInfo{3, 0xA0, 0xBF};
  if (in_range(lead, 0xE1, 0xEC) || in_range(lead, 0xEE, 0xEF))
    return LeadInfo{3, 0x80, 0xBF};
  // From 0xA0 on, the second byte would lead into the surrogates at U+D800.
  if (lead == 0xED)
    return LeadInfo{3, 0x80, 0x9F};
  if (lead == 0xF0)
    return LeadInfo{4, 0x90, 0xBF};
  if (in_range(lead, 0xF1, 0xF3))
    return LeadInfo{4, 0x80, 0xBF};
  // F4 8F BF BF is U+10FFFF, the last code point.
  if (lead == 0xF4)
    return LeadInfo{4, 0x80, 0x8F};
  return std::nullopt;
}

constexpr char32_t kReplacement = 0xFFFD;

// Digits only, value accumulated with an overflow check against `limit`.
std::optional<std::uint64_t> parse_digits(std::string_view digits, std::uint64_t limit) {
  // A lone sign ends here, its callers having removed it.
  if (digits.empty()) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (char c : digits) {
    if (!is_digit(c)) {
      return std::nullopt;
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the arithmetic cannot wrap. With limit 2147483647 and value
    // 214748364, digit 7 allows up to 214748364 and passes; digit 8 allows only 214748363 and is
    // refused. The limit must be at least 9, or the subtraction would wrap.
    if (value > (limit - digit) / 10) {
      return std::nullopt;
    }
    value = value * 10 + digit;
  }
  return value;
}

// Only `text` is folded, so `lower_word` must already be lower case.
bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower_word) {
  return ascii_lower(text) == lower_word;
}

// Length of the digit run starting at `pos`.
std::size_t digit_run(std::string_view text, std::size_t pos) {
  std::size_t end = pos;
  while (end < text.size() && is_digit(text[end])) {
    ++end;
  }
  return end - pos;
}

// Expects the sign to be gone already. Digits on either side of the point suffice: "5." and ".5"
// pass, "." does not.
bool is_decimal_literal(std::string_view text) {
  std::size_t pos = digit_run(text, 0);
  std::size_t digits = pos;
  if (pos < text.size() && text[pos] == '.') {
    const std::size_t fraction = digit_run(text, pos + 1);
    digits += fraction;
    pos += 1 + fraction;
  }
  if (digits == 0) {
    return false;
  }
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      ++pos;
    }
    const std::size_t exponent = digit_run(text, pos);
    // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
    if (exponent == 0) {
      return false;
    }
    pos += exponent;
  }
  return pos == text.size();
}

std::string print_fixed(double value, int decimals, bool always_sign) {
  char buffer[64];
  const char* format = always_sign ? "%+.*f" : "%.*f";
  // The result is the full length without the terminator, even when the text was cut to fit, so it
  // also sizes the second attempt: 1e100 with two decimals needs 104 characters.
  const int needed = std::snprintf(buffer, sizeof buffer, format, decimals, value);
  if (needed >= 0 && static_cast<std::size_t>(needed) < sizeof buffer) {
    return std::string(buffer, static_cast<std::size_t>(needed));
  }
  // Large magnitudes print every integer digit (up to 309 of them).
  std::string big(static_cast<std::size_t>(needed) + 1, '\0');
  std::snprintf(big.data(), big.size(), format, decimals, value);
  big.resize(static_cast<std::size_t>(needed));
  return big;
}

// The comparison comes before the subtraction because the sizes are unsigned: a text wider than
// `width` would otherwise ask for a huge run of spaces.
std::string padding(std::string_view text, std::size_t width) {
  const std::size_t length = utf8_length(text);
  return std::string(length < width ? width - length : 0, ' ');
}

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    c = fold_byte(c, 'A', 'a');
  }
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    c = fold_byte(c, 'a', 'A');
  }
  return out;
}

// `pos` must be inside the text, since the lead byte is read unchecked.
Utf8Step decode_utf8_at(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    return {lead, 1, true};
  }
  const std::optional<LeadInfo> info = lead_info(lead);
  if (!info) {
    return {kReplacement, 1, false};
  }
  // Keeps the payload bits of the lead: five, four or three for lengths two, three and four. For
  // E2 82 AC the value goes from 2 to 0x82 to 0x20AC.
  char32_t code_point = lead & (0xFF >> (info->length + 1));
  for (std::size_t i = 1; i < info->length; ++i) {
    if (pos + i >= text.size()) {
      return {kReplacement, i, false};
    }
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    const bool ok =
        i == 1 ? in_range(byte, info->second_low, info->second_high) : in_range(byte, 0x80, 0xBF);
    // The offending byte is left out of the length and decoded afresh by the next step: E2 82 41
    // gives one replacement of length 2, then "A".
    if (!ok) {
      return {kReplacement, i, false};
    }
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  return {code_point, info->length, true};
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Step step = decode_utf8_at(text, pos);
    if (!step.valid) {
      return false;
    }
    pos += step.length;
  }
  return true;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string utf8_lossy(std::string_view text) {
  if (is_valid_utf8(text)) {
    return std::string(text);
  }
  std::string out;
  // Only a first guess: a replacement takes three bytes and may stand for a single one, so the
  // result can outgrow it.
  out.reserve(text.size() + 8);
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Step step = decode_utf8_at(text, pos);
    if (step.valid) {
      out.append(text.substr(pos, step.length));
    } else {
      append_utf8(out, kReplacement);
    }
    pos += step.length;
  }
  return out;
}

std::u32string utf8_code_points(std::string_view text) {
  std::u32string out;
  // Enough for any input, as each code point uses up at least one byte.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Step step = decode_utf8_at(text, pos);
    out.push_back(step.code_point);
    pos += step.length;
  }
  return out;
}

std::size_t utf8_length(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) {
    pos += decode_utf8_at(text, pos).length;
  }
  return count;
}

// Picks the length by magnitude alone, without a range check; the caller must pass a real code
// point, not a surrogate or a value above U+10FFFF.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_control_character(char32_t cp) {
  return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F);
}

bool is_unicode_whitespace(char32_t cp) {
  switch (cp) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // These eleven spaces join the fourteen listed above.
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// Goes forward once, since characters are decoded from their lead byte. White space inside the
// text is kept because the next non-white character moves `end` past it.
std::string_view trim_whitespace(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = 0;  // one past the last non-white character seen
  bool seen_text = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Step step = decode_utf8_at(text, pos);
    const bool white = step.valid && is_unicode_whitespace(step.code_point);
    if (!white) {
      if (!seen_text) {
        begin = pos;
        seen_text = true;
      }
      end = pos + step.length;
    }
    pos += step.length;
  }
  return seen_text ? text.substr(begin, end - begin) : text.substr(0, 0);
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t token_start = 0;
  bool in_token = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Step step = decode_utf8_at(text, pos);
    const bool white = step.valid && is_unicode_whitespace(step.code_point);
    if (white && in_token) {
      tokens.push_back(text.substr(token_start, pos - token_start));
      in_token = false;
    } else if (!white && !in_token) {
      token_start = pos;
      in_token = true;
    }
    pos += step.length;
  }
  // A token that reaches the end of the text has no white space after it to close it.
  if (in_token) {
    tokens.push_back(text.substr(token_start));
  }
  return tokens;
}

std::optional<std::uint64_t> parse_u64(std::string_view text) {
  // One sign at most is removed, so "++5" fails on the second, and "-5" fails as a non-digit.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  return parse_digits(text, std::numeric_limits<std::uint64_t>::max());
}

std::optional<std::int32_t> parse_i32(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // The negative side reaches one further, so "-2147483648" is accepted and "2147483648" is not.
  const std::uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
  const std::optional<std::uint64_t> magnitude = parse_digits(text, limit);
  if (!magnitude) {
    return std::nullopt;
  }
  // Negated in 64 bits, where 2147483648 is still representable.
  const auto value = static_cast<std::int64_t>(*magnitude);
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::optional<double> parse_f64(std::string_view text) {
  std::string_view body = text;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    body.remove_prefix(1);
  }
  // `body` serves only the check; the conversion below gets the text with its sign.
  const bool word = equals_ignoring_ascii_case(body, "inf") ||
                    equals_ignoring_ascii_case(body, "infinity") ||
                    equals_ignoring_ascii_case(body, "nan");
  if (!word && !is_decimal_literal(body)) {
    return std::nullopt;
  }
  // The grammar is checked above, so strtod only converts; it rounds to nearest and gives
  // HUGE_VAL or a (sub)normal/zero on range errors, which is what we want.
  const std::string copy(text);
  // strtod needs the terminator that the copy supplies and a view may lack.
  return std::strtod(copy.c_str(), nullptr);
}

std::string format_fixed(double value, int decimals) {
  // Handled apart because printf spells it differently and may give it a sign.
  if (std::isnan(value)) {
    return "NaN";
  }
  if (std::isinf(value)) {
    return value > 0 ? "inf" : "-inf";
  }
  return print_fixed(value, decimals, false);
}

std::string format_fixed_signed(double value, int decimals) {
  if (std::isnan(value)) {
    return "NaN";
  }
  if (std::isinf(value)) {
    return value > 0 ? "+inf" : "-inf";
  }
  // Zero gets a sign too: 0.0 with two decimals is "+0.00".
  return print_fixed(value, decimals, true);
}

std::string format_signed(std::int64_t value) {
  char buffer[32];
  // The longest result, for the lowest value, is 20 characters, well within the buffer.
  const int length = std::snprintf(buffer, sizeof buffer, "%+lld", static_cast<long long>(value));
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::string pad_left(std::string_view text, std::size_t width) {
  return padding(text, width) + std::string(text);
}

std::string pad_right(std::string_view text, std::size_t width) {
  return std::string(text) + padding(text, width);
}

}  // namespace sorvik
