/*
 * Pins the text helpers to exact results: ASCII case, UTF-8 decoding, Unicode white space, number
 * parsing and formatting. Most tests walk a table and name the current row with SCOPED_TRACE, so a
 * failure shows its input. The character classes are instead tried on the whole code point range
 * and counted. Results that equality cannot tell apart or cannot match, such as NaN and the sign
 * of zero, are checked outside the tables.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sorvik {
namespace {

TEST(AsciiCase, ChangesOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lower("LC1_8_1.TXT"), "lc1_8_1.txt");
  EXPECT_EQ(ascii_upper("lrc2_10_5"), "LRC2_10_5");
  // Letters outside ASCII keep their case, bytes of invalid UTF-8 pass untouched.
  EXPECT_EQ(ascii_lower("\xC3\x84"
                        "B\xFF"),
            "\xC3\x84"
            "b\xFF");
  // The four signs are the neighbours of the ASCII letter ranges: '@' and '[' around the capitals,
  // '`' and '{' around the small letters. The literal is split because "\xA4b" would be read as
  // one longer hex escape.
  EXPECT_EQ(ascii_upper("\xC3\xA4"
                        "b@[`{"),
            "\xC3\xA4"
            "B@[`{");
}

TEST(Utf8, LossyDecodingReplacesEachMaximalSubpartOnce) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // EF BF BD is U+FFFD, the replacement character. In the long row, F1 80 80 and E1 80 are
  // sequences cut short and C2 lacks its second byte, so three replacements stand before the "b";
  // the stray 80 after it gives one more.
  const Case cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      // A truncated three-byte sequence is one maximal subpart.
      {"\xE2\x82"
       "x",
       "\xEF\xBF\xBD"
       "x"},
      // Two stray continuation bytes are two subparts.
      {"\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      // Overlong forms, surrogates and code points past U+10FFFF: the lead byte alone is
      // invalid or its second byte breaks the sequence, so every byte is its own subpart.
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // The example of the Unicode standard's "maximal subparts" practice.
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"
       "c\xEF\xBF\xBD\xEF\xBF\xBD"
       "d"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"end\xF0\x9F\x98", "end\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
    EXPECT_EQ(utf8_lossy(c.input), c.expected);
    // Text is valid exactly when lossy decoding leaves it unchanged, since a replaced subpart is
    // never equal to its replacement. The std::string makes this a comparison of contents, not of
    // pointers.
    EXPECT_EQ(is_valid_utf8(c.input), std::string(c.input) == c.expected);
  }
}

TEST(Utf8, CountsCodePoints) {
  EXPECT_EQ(utf8_length(""), 0u);
  // Three bytes, but two code points.
  EXPECT_EQ(utf8_length("\xC3\x84"
                        "b"),
            2u);
  EXPECT_EQ(utf8_length("\xF0\x9F\x98\x80"), 1u);
  // An invalid byte takes one place in the result, as U+FFFD.
  EXPECT_EQ(utf8_code_points("a\xC3\xA9\xFF"), (std::u32string{U'a', U'\u00E9', U'\uFFFD'}));
}

TEST(Whitespace, IsExactlyTheUnicodeWhiteSpaceSet) {
  const std::u32string white =
      U"\t\n\v\f\r \u0085\u00A0\u1680\u2000\u2001\u2002\u2003\u2004"
      U"\u2005\u2006\u2007\u2008\u2009\u200A\u2028\u2029\u202F\u205F\u3000";
  // Guards the table itself, as the loop below relies on it being complete.
  ASSERT_EQ(white.size(), 25u);
  std::size_t count = 0;
  // Runs over the whole range up to 0x10FFFF, surrogates included. Each hit must be in the table,
  // and the count afterwards shows that no entry was missed.
  for (char32_t cp = 0; cp < 0x110000; ++cp) {
    if (is_unicode_whitespace(cp)) {
      ++count;
      EXPECT_NE(white.find(cp), std::u32string::npos) << std::hex << static_cast<unsigned>(cp);
    }
  }
  EXPECT_EQ(count, 25u);
  // Look-alikes that are not White_Space.
  EXPECT_FALSE(is_unicode_whitespace(0x200B));
  EXPECT_FALSE(is_unicode_whitespace(0x180E));
  EXPECT_FALSE(is_unicode_whitespace(0xFEFF));
}

TEST(ControlCharacters, AreExactlyC0DelAndC1) {
  std::size_t count = 0;
  for (char32_t cp = 0; cp < 0x110000; ++cp) {
    count += is_control_character(cp) ? 1 : 0;
  }
  // 32 from 0x00 to 0x1F, one at 0x7F and 32 from 0x80 to 0x9F.
  EXPECT_EQ(count, 65u);
  // Each end of the three ranges, and the neighbours just outside them.
  for (char32_t cp : {0x00, 0x1F, 0x7F, 0x80, 0x9F}) {
    EXPECT_TRUE(is_control_character(cp)) << std::hex << static_cast<unsigned>(cp);
  }
  for (char32_t cp : {0x20, 0x7E, 0xA0, 0x2028, 0xFFFD}) {
    EXPECT_FALSE(is_control_character(cp)) << std::hex << static_cast<unsigned>(cp);
  }
}

TEST(Whitespace, TrimsAndSplitsAtUnicodeWhiteSpace) {
  struct Case {
    const char* input;
    const char* trimmed;
    std::vector<std::string> tokens;
  };
  // Trimming touches just the ends: the tab, the space and the U+2003 inside "lc101 ... 828.94"
  // stay. Splitting takes a run of them as one separator, so no empty tokens appear, and text of
  // white space alone gives no tokens.
  const Case cases[] = {
      {"", "", {}},
      {" \t\r\n", "", {}},
      {"  LC1  ", "LC1", {"LC1"}},
      {"\xE3\x80\x80"
       "all\xC2\xA0",
       "all",
       {"all"}},
      {"lc101\t10 \xE2\x80\x83"
       "828.94\r",
       "lc101\t10 \xE2\x80\x83"
       "828.94",
       {"lc101", "10", "828.94"}},
      // A zero-width space is text, and so is an invalid byte.
      {"\xE2\x80\x8B"
       "x",
       "\xE2\x80\x8B"
       "x",
       {"\xE2\x80\x8B"
        "x"}},
      {" \xFF ", "\xFF", {"\xFF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
    EXPECT_EQ(trim_whitespace(c.input), c.trimmed);
    std::vector<std::string> tokens;
    // The pieces are views, so they are copied into strings to compare with the expected vector.
    for (std::string_view token : split_whitespace(c.input)) {
      tokens.emplace_back(token);
    }
    EXPECT_EQ(tokens, c.tokens);
  }
}

TEST(Numbers, UnsignedGrammar) {
  struct Case {
    const char* input;
    std::optional<std::uint64_t> expected;
  };
  // The limit is on the value, not on the number of digits: leading zeros may go on at length,
  // while 18446744073709551616, one past the maximum, fails instead of wrapping to 0. One plus
  // sign is accepted, but a minus is refused even before zero. The whole text must be the number,
  // so a blank at either end fails.
  const Case cases[] = {
      {"0", 0},
      {"+8", 8},
      {"007", 7},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"000000000000000000000000018446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"-0", std::nullopt},
      {"-1", std::nullopt},
      {"++1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1_000", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"\xEF\xBC\x91", std::nullopt},  // a full-width digit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parse_u64(c.input), c.expected);
  }
}

TEST(Numbers, Signed32Grammar) {
  struct Case {
    const char* input;
    std::optional<std::int32_t> expected;
  };
  // Here a minus is accepted, and "-0" is plain 0. The bounds are not symmetric: 2147483648 fails
  // while -2147483648 passes. 4294967296 is 2 to the 32nd and would become 0 if it were cut to 32
  // bits, so the range must be checked on the full value.
  const Case cases[] = {
      {"7", 7},
      {"+7", 7},
      {"-3", -3},
      {"-0", 0},
      {"0010", 10},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"4294967296", std::nullopt},
      {"7.0", std::nullopt},
      {"1e1", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"", std::nullopt},
      {"seven", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parse_i32(c.input), c.expected);
  }
}

TEST(Numbers, FloatGrammar) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* input;
    std::optional<double> expected;
  };
  // A value out of range is not an error: 1e400 becomes infinity and 1e-400 becomes zero. Digits
  // may be missing on one side of the point but not on both, and an exponent needs at least one
  // digit. The comparison is exact, with no tolerance.
  const Case cases[] = {
      {"828.94", 828.94},
      {"1e3", 1000.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"+1.5E-2", 0.015},
      {"-2", -2.0},
      {"007.25", 7.25},
      {"inf", inf},
      {"-Infinity", -inf},
      {"+INF", inf},
      {"1e400", inf},
      {"-1e400", -inf},
      {"1e-400", 0.0},
      {"0.1", 0.1},  // nearest double, not an approximation of it
      {"", std::nullopt},
      {".", std::nullopt},
      {"+", std::nullopt},
      {"e5", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"0x10", std::nullopt},
      {"1_000", std::nullopt},
      {"1,5", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"infin", std::nullopt},
      {"nan(1)", std::nullopt},
      {"--1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parse_f64(c.input), c.expected);
  }
  // NaN is unequal to itself, so these cannot be rows of the table above. Case and sign do not
  // matter.
  for (const char* text : {"nan", "NaN", "-nan", "+NAN"}) {
    SCOPED_TRACE(text);
    const std::optional<double> value = parse_f64(text);
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(std::isnan(*value));
  }
  // Underflow keeps the sign of zero.
  EXPECT_TRUE(std::signbit(*parse_f64("-1e-400")));
}

TEST(Formatting, FixedPoint) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double value;
    int decimals;
    const char* plain;
    const char* with_sign;
  };
  // 0.125 and 0.375 are exact in binary and so are true ties at two decimals: the first goes down
  // to 0.12 and the second up to 0.38, each to an even last digit. Infinity and NaN ignore the
  // number of decimals, and NaN shows no sign in either form.
  const Case cases[] = {
      {828.94, 2, "828.94", "+828.94"},
      {830.5, 2, "830.50", "+830.50"},
      {12.34, 1, "12.3", "+12.3"},
      {0.0, 2, "0.00", "+0.00"},
      // Ties go to even on the exact binary value.
      {2.5, 0, "2", "+2"},
      {0.125, 2, "0.12", "+0.12"},
      {0.375, 2, "0.38", "+0.38"},
      // A negative value that rounds to zero keeps its sign.
      {-0.001, 2, "-0.00", "-0.00"},
      {-1.3, 2, "-1.30", "-1.30"},
      {1e20, 1, "100000000000000000000.0", "+100000000000000000000.0"},
      {inf, 2, "inf", "+inf"},
      {-inf, 1, "-inf", "-inf"},
      {nan, 2, "NaN", "NaN"},
      {-nan, 2, "NaN", "NaN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(format_fixed(c.value, c.decimals), c.plain);
    EXPECT_EQ(format_fixed_signed(c.value, c.decimals), c.with_sign);
  }
  // The largest double prints all of its 309 integer digits.
  EXPECT_EQ(format_fixed(std::numeric_limits<double>::max(), 2).size(), 309u + 3u);
}

TEST(Formatting, SignedIntegers) {
  // Zero takes a plus, so this form has a sign for each value.
  EXPECT_EQ(format_signed(0), "+0");
  EXPECT_EQ(format_signed(1), "+1");
  EXPECT_EQ(format_signed(-2), "-2");
  // The smallest value has no positive counterpart in 64 bits, so negating it in the same type to
  // print its digits would overflow.
  EXPECT_EQ(format_signed(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

TEST(Formatting, PaddingCountsCharactersAndNeverCuts) {
  EXPECT_EQ(pad_left("1", 3), "  1");
  // The width is a minimum: longer text comes back whole.
  EXPECT_EQ(pad_left("1000", 3), "1000");
  EXPECT_EQ(pad_right("ok", 4), "ok  ");
  EXPECT_EQ(pad_right("lc101", 15), "lc101          ");
  EXPECT_EQ(pad_right("a_very_long_instance_name", 15), "a_very_long_instance_name");
  // Two characters in three bytes get thirteen spaces, not twelve.
  EXPECT_EQ(pad_right("\xC3\x84"
                      "b",
                      15),
            "\xC3\x84"
            "b" +
                std::string(13, ' '));
  // Width zero with empty text adds nothing.
  EXPECT_EQ(pad_left("", 0), "");
}

}  // namespace
}  // namespace sorvik
