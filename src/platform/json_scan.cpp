#include "platform/json_scan.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/text.h"

namespace sorvik {

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// A cursor over the text with the buffers a string needs when it has escapes.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  void skip_blanks() {
    while (!at_end() && is_blank(peek())) {
      ++pos_;
    }
  }

  // A byte order mark is passed over. Part of one is not: the object's opening brace, which
  // must come first, refuses it.
  void skip_byte_order_mark() {
    if (text_.starts_with("\xEF\xBB\xBF")) {
      pos_ += 3;
    }
  }

  bool take(char c) {
    if (at_end() || peek() != c) {
      return false;
    }
    ++pos_;
    return true;
  }

  bool take_word(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) {
      return false;
    }
    pos_ += word.size();
    return true;
  }

  // A string after its opening quote, decoded into `out` (a view into the text when it has no
  // escape, else into `buffer`).
  bool string(std::string& buffer, std::string_view& out) {
    const std::size_t start = pos_;
    bool escaped = false;
    for (;;) {
      if (at_end()) {
        return false;
      }
      const auto c = static_cast<unsigned char>(peek());
      if (c == '"') {
        break;
      }
      if (c < 0x20) {
        return false;
      }
      if (c == '\\') {
        escaped = true;
        pos_ += 2;  // the escape's letter is checked by the decoding below
        continue;
      }
      ++pos_;
    }
    const std::string_view raw = text_.substr(start, pos_ - start);
    ++pos_;  // the closing quote
    if (!escaped) {
      if (!is_ascii(raw) && !is_valid_utf8(raw)) {
        return false;
      }
      out = raw;
      return true;
    }
    buffer.clear();
    if (!unescape(raw, buffer)) {
      return false;
    }
    out = buffer;
    return true;
  }

  // A number, classified as a full parser classifies it.
  bool number(JsonValue& value) {
    const std::size_t start = pos_;
    take('-');
    if (take('0')) {
      // No leading zeros: a digit may not follow.
    } else if (!at_end() && is_digit(peek()) && peek() != '0') {
      skip_digits();
    } else {
      return false;
    }
    bool whole = true;
    if (take('.')) {
      whole = false;
      if (!skip_digits()) {
        return false;
      }
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      whole = false;
      ++pos_;
      if (!take('+')) {
        take('-');
      }
      if (!skip_digits()) {
        return false;
      }
    }
    value.text = text_.substr(start, pos_ - start);
    const std::string spelling(value.text);
    if (whole) {
      errno = 0;
      char* end = nullptr;
      if (spelling[0] == '-') {
        const long long number = std::strtoll(spelling.c_str(), &end, 10);
        if (errno == 0) {
          value.kind = JsonValue::Kind::kInteger;
          value.integer = number;
          return true;
        }
      } else {
        const unsigned long long number = std::strtoull(spelling.c_str(), &end, 10);
        if (errno == 0) {
          value.kind = JsonValue::Kind::kUnsigned;
          value.unsigned_integer = number;
          return true;
        }
      }
    }
    // Beyond 64 bits a whole number is read as a double, like any other; one beyond the
    // doubles is refused, as a full parser refuses it, rather than read as an infinity.
    value.kind = JsonValue::Kind::kFloat;
    value.floating = std::strtod(spelling.c_str(), nullptr);
    return std::isfinite(value.floating);
  }

  // One value at the cursor into `value`; strings are decoded into `buffer` when they must be.
  bool value(std::string& buffer, JsonValue& value) {
    if (at_end()) {
      return false;
    }
    const std::size_t start = pos_;
    switch (peek()) {
      case '"':
        ++pos_;
        value.kind = JsonValue::Kind::kString;
        return string(buffer, value.text);
      case '{':
      case '[':
        value.kind = peek() == '{' ? JsonValue::Kind::kObject : JsonValue::Kind::kArray;
        if (!container()) {
          return false;
        }
        value.text = text_.substr(start, pos_ - start);
        return true;
      case 't':
        value.kind = JsonValue::Kind::kBool;
        value.boolean = true;
        return take_word("true");
      case 'f':
        value.kind = JsonValue::Kind::kBool;
        value.boolean = false;
        return take_word("false");
      case 'n':
        value.kind = JsonValue::Kind::kNull;
        return take_word("null");
      default:
        return number(value);
    }
  }

 private:
  bool skip_digits() {
    const std::size_t start = pos_;
    while (!at_end() && is_digit(peek())) {
      ++pos_;
    }
    return pos_ > start;
  }

  // A nested object or array at the cursor, without a limit on its depth and without recursion:
  // the kinds of the open containers are kept on a stack.
  bool container() {
    std::string open;
    std::string buffer;
    std::string_view key;
    open.push_back(peek());
    ++pos_;
    bool first = true;
    while (!open.empty()) {
      skip_blanks();
      const char closing = open.back() == '{' ? '}' : ']';
      if (first && take(closing)) {
        open.pop_back();
        first = false;
        continue;
      }
      if (!first) {
        if (take(closing)) {
          open.pop_back();
          continue;
        }
        if (!take(',')) {
          return false;
        }
        skip_blanks();
      }
      if (open.back() == '{') {
        if (!take('"') || !string(buffer, key)) {
          return false;
        }
        skip_blanks();
        if (!take(':')) {
          return false;
        }
        skip_blanks();
      }
      first = false;
      if (!at_end() && (peek() == '{' || peek() == '[')) {
        open.push_back(peek());
        ++pos_;
        first = true;
        continue;
      }
      JsonValue ignored;
      if (!value(buffer, ignored)) {
        return false;
      }
    }
    return true;
  }

  static bool read_hex4(std::string_view raw, std::size_t at, unsigned& out) {
    if (at + 4 > raw.size()) {
      return false;
    }
    out = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
      const int digit = hex_value(raw[i]);
      if (digit < 0) {
        return false;
      }
      out = out * 16 + static_cast<unsigned>(digit);
    }
    return true;
  }

  // Resolves the escapes of a string's raw text; the text between them must be valid UTF-8.
  static bool unescape(std::string_view raw, std::string& out) {
    std::size_t i = 0;
    while (i < raw.size()) {
      const std::size_t backslash = raw.find('\\', i);
      const std::string_view plain = raw.substr(i, backslash - i);
      if (!is_ascii(plain) && !is_valid_utf8(plain)) {
        return false;
      }
      out.append(plain);
      if (backslash == std::string_view::npos) {
        break;
      }
      if (backslash + 1 >= raw.size()) {
        return false;
      }
      i = backslash + 2;
      switch (raw[backslash + 1]) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          unsigned unit = 0;
          if (!read_hex4(raw, i, unit)) {
            return false;
          }
          i += 4;
          char32_t code_point = unit;
          if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;  // a low surrogate with no high one before it
          }
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            unsigned low = 0;
            if (raw.substr(i, 2) != "\\u" || !read_hex4(raw, i + 2, low) || low < 0xDC00 ||
                low > 0xDFFF) {
              return false;
            }
            i += 6;
            code_point = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, code_point);
          break;
        }
        default:
          return false;
      }
    }
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

bool scan_json_object(
    std::string_view text,
    const std::function<bool(std::string_view key, const JsonValue& value)>& member) {
  Scanner scanner(text);
  scanner.skip_byte_order_mark();
  scanner.skip_blanks();
  if (!scanner.take('{')) {
    return false;
  }
  std::string key_buffer;
  std::string value_buffer;
  scanner.skip_blanks();
  bool first = true;
  while (!scanner.take('}')) {
    if (!first && !scanner.take(',')) {
      return false;
    }
    first = false;
    scanner.skip_blanks();
    std::string_view key;
    if (!scanner.take('"') || !scanner.string(key_buffer, key)) {
      return false;
    }
    scanner.skip_blanks();
    if (!scanner.take(':')) {
      return false;
    }
    scanner.skip_blanks();
    JsonValue value;
    if (!scanner.value(value_buffer, value) || !member(key, value)) {
      return false;
    }
    scanner.skip_blanks();
  }
  scanner.skip_blanks();
  return scanner.at_end();
}

}  // namespace sorvik
