// The --groups pattern matcher walks pattern and key once, backing up to the last "*"; here it
// is held against the plain table of which prefixes match which, on the decoded characters.
// The two agree on every key without a "*": in a key that has one, the matcher takes the
// pattern's "*" that meets it as an ordinary character first, by design, so such keys are
// checked only for not crashing.
//
// Input: the pattern, a NUL byte, the key. Without a NUL byte the whole input is the pattern
// and the key is empty.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "benchmark/instances.h"
#include "fuzz_check.h"
#include "platform/text.h"

namespace {

// matches[i][j]: the first i pattern characters match the first j key characters.
bool table_match(std::u32string_view pattern, std::u32string_view key) {
  std::vector<std::vector<bool>> matches(pattern.size() + 1,
                                         std::vector<bool>(key.size() + 1, false));
  matches[0][0] = true;
  for (std::size_t i = 1; i <= pattern.size(); ++i) {
    const char32_t p = pattern[i - 1];
    matches[i][0] = p == U'*' && matches[i - 1][0];
    for (std::size_t j = 1; j <= key.size(); ++j) {
      if (p == U'*') {
        matches[i][j] = matches[i - 1][j] || matches[i][j - 1];
      } else {
        matches[i][j] = (p == U'?' || p == key[j - 1]) && matches[i - 1][j - 1];
      }
    }
  }
  return matches[pattern.size()][key.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The table grows with the product of the lengths; patterns and keys are short.
  if (size > 512) {
    return 0;
  }
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view pattern = input.substr(0, nul);
  const std::string_view key = nul == std::string_view::npos ? "" : input.substr(nul + 1);

  const std::u32string pattern_characters = sorvik::utf8_code_points(sorvik::ascii_lower(pattern));
  const std::u32string key_characters = sorvik::utf8_code_points(key);
  const bool matched = sorvik::wildcard_match(pattern, key);
  if (key_characters.find(U'*') == std::u32string::npos) {
    FUZZ_CHECK(matched == table_match(pattern_characters, key_characters));
  }
  return 0;
}
