/*
 * Feeds JSON texts to scan_json_object and compares what its callback was given with a table. A
 * helper turns each reported member into one string, so comparing two lists checks key, kind,
 * value, order and repeats at once, and a refused text is told apart from an empty object. The
 * last test covers the other way a scan can fail, when the callback itself ends it.
 */
#include "platform/json_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvik {
namespace {

// Every member as "key=kind:text", or none when the text is refused.
std::optional<std::vector<std::string>> members(std::string_view text) {
  std::vector<std::string> seen;
  // The callback returns true for each member, so a false result here can only mean that the text
  // was refused.
  const bool ok = scan_json_object(text, [&](std::string_view key, const JsonValue& value) {
    std::string shown;
    switch (value.kind) {
      case JsonValue::Kind::kNull:
        shown = "null";
        break;
      case JsonValue::Kind::kBool:
        shown = value.boolean ? "true" : "false";
        break;
      case JsonValue::Kind::kInteger:
        shown = "int:" + std::to_string(value.integer);
        break;
      case JsonValue::Kind::kUnsigned:
        shown = "uint:" + std::to_string(value.unsigned_integer);
        break;
      // Shown by its text and not as a double, which keeps the check exact: 1.5e3 is not
      // rewritten, and -0.0 keeps its sign.
      case JsonValue::Kind::kFloat:
        shown = "float:" + std::string(value.text);
        break;
      case JsonValue::Kind::kString:
        shown = "string:" + std::string(value.text);
        break;
      // A nested value comes as one member with its raw text, brackets included; the "b" inside
      // [1,{"b":[]}] gets no call of its own.
      case JsonValue::Kind::kObject:
      case JsonValue::Kind::kArray:
        shown = "nested:" + std::string(value.text);
        break;
    }
    seen.push_back(std::string(key) + "=" + shown);
    return true;
  });
  // Members gathered before the error are dropped, so a refused text compares equal to nullopt
  // however far the scan got.
  if (!ok) {
    return std::nullopt;
  }
  return seen;
}

using Members = std::vector<std::string>;

TEST(ScanJsonObject, ReadsMembersAsAFullParserWould) {
  struct Case {
    const char* label;
    // A std::string and not a C string, because the case with a NUL after the object needs its
    // third byte to reach the scanner.
    std::string text;
    std::optional<Members> expected;
  };
  // The sign picks the kind of a whole number: 1 is uint, -3 and -0 are int. 18446744073709551615
  // is the largest 64-bit unsigned value, so one more becomes a float, as does
  // -9223372036854775809, one below the smallest signed value.
  const Case cases[] = {
      {"the kinds", R"({"a":null,"b":true,"c":false,"d":-3,"e":18446744073709551615,"f":1.5e3})",
       Members{"a=null", "b=true", "c=false", "d=int:-3", "e=uint:18446744073709551615",
               "f=float:1.5e3"}},
      {"beyond 64 bits a double", R"({"a":18446744073709551616,"b":-9223372036854775809})",
       Members{"a=float:18446744073709551616", "b=float:-9223372036854775809"}},
      {"minus zero is whole", R"({"a":-0,"b":-0.0})", Members{"a=int:0", "b=float:-0.0"}},
      {"escapes and surrogate pairs", R"({"a\"b":"x\n\/\u00e9\ud83d\ude00"})",
       Members{"a\"b=string:x\n/\xc3\xa9\xf0\x9f\x98\x80"}},
      {"nested values whole", R"({"a":[1,{"b":[]}],"c":{}})",
       Members{"a=nested:[1,{\"b\":[]}]", "c=nested:{}"}},
      {"blanks and a byte order mark", "\xef\xbb\xbf \t{ \"a\" : 1 } \r", Members{"a=uint:1"}},
      {"a key twice comes twice", R"({"a":1,"a":2})", Members{"a=uint:1", "a=uint:2"}},
      {"the empty object", "{}", Members{}},
      {"an array", "[1]", std::nullopt},
      {"a bare value", "1", std::nullopt},
      {"something after the object", R"({"a":1}x)", std::nullopt},
      {"two objects", R"({}{})", std::nullopt},
      {"a NUL after the object", std::string("{}\0", 3), std::nullopt},
      {"a trailing comma", R"({"a":1,})", std::nullopt},
      {"a leading zero", R"({"a":01})", std::nullopt},
      {"a bare minus", R"({"a":-})", std::nullopt},
      {"a fraction without digits", R"({"a":1.})", std::nullopt},
      {"an exponent without digits", R"({"a":1e})", std::nullopt},
      {"a number beyond the doubles", R"({"a":1e400})", std::nullopt},
      {"a raw control character", "{\"a\":\"x\ty\"}", std::nullopt},
      {"an unknown escape", R"({"a":"\x"})", std::nullopt},
      {"a lone high surrogate", R"({"a":"\ud83d"})", std::nullopt},
      {"a lone low surrogate", R"({"a":"\ude00"})", std::nullopt},
      {"invalid UTF-8", "{\"a\":\"\xff\"}", std::nullopt},
      {"an encoded surrogate", "{\"a\":\"\xed\xa0\x80\"}", std::nullopt},
      {"a half byte order mark", "\xef{}", std::nullopt},
      {"an unclosed nested value", R"({"a":[1,{"b":2}})", std::nullopt},
      {"a misspelt literal", R"({"a":nul})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(members(c.text), c.expected);
  }
}

TEST(ScanJsonObject, StopsWhenTheCallerSaysSo) {
  int calls = 0;
  // Both members are valid, so the false result comes from the callback alone, and the count of
  // one shows that "b" was not reported after it.
  EXPECT_FALSE(scan_json_object(R"({"a":1,"b":2})", [&](std::string_view, const JsonValue&) {
    ++calls;
    return false;
  }));
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace sorvik
