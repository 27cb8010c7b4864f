#include "platform/wildcard.h"

#include <optional>
#include <type_traits>

#include "platform/text.h"

namespace sorvik {

namespace {

// `Text` is a u32string_view, or a string_view of ASCII only, where a byte is a character;
// texts are nearly always ASCII, and decoding 100,000 of them for one pattern is not free.
template <typename Text>
bool match_characters(std::u32string_view pattern, Text text) {
  const auto character = [&text](std::size_t at) {
    return static_cast<char32_t>(
        static_cast<std::make_unsigned_t<typename Text::value_type>>(text[at]));
  };
  std::size_t p = 0;
  std::size_t s = 0;
  std::optional<std::size_t> star;  // pattern position of the last "*" passed
  std::size_t star_text = 0;        // text position where that star's span ends so far
  while (s < text.size()) {
    // A "*" in the text meets a "*" in the pattern as an ordinary character first.
    if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == character(s))) {
      ++p;
      ++s;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      star = p;
      star_text = s;
      ++p;
    } else if (star) {
      ++star_text;
      s = star_text;
      p = *star + 1;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') {
    ++p;
  }
  return p == pattern.size();
}

}  // namespace

bool matches_wildcard(std::u32string_view pattern, std::string_view text) {
  if (is_ascii(text)) {
    return match_characters(pattern, text);
  }
  const std::u32string characters = utf8_code_points(text);
  return match_characters(pattern, std::u32string_view(characters));
}

}  // namespace sorvik
