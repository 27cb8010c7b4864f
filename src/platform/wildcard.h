#pragma once

// Whole-text patterns with "*" and "?", matched over Unicode characters.

#include <string_view>

namespace sorvik {

// Whether the whole of `text` (UTF-8, decoded lossily) matches `pattern`: "?" stands for one
// character and "*" for any run of them, backing up to the last "*" passed. A "*" in the text
// that meets a "*" of the pattern is taken as an ordinary character first. The pattern comes
// decoded, so that one pattern matched against many texts is decoded once.
bool matches_wildcard(std::u32string_view pattern, std::string_view text);

}  // namespace sorvik
