// The journal's line scanner against a full JSON parser: both must accept exactly the same
// objects, and read the same members from them, values and kinds of numbers included. A key
// given twice is the later one for both. The full parser takes a NUL byte outside a string for
// the end of its input; the scanner refuses any NUL, so the parser's view of a line with one is
// held against the scanner's view of the line up to it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/json_scan.h"

namespace {

using Json = nlohmann::json;

// What the scanner read, as the full parser would have built it.
Json as_document(const sorvik::JsonValue& value) {
  switch (value.kind) {
    case sorvik::JsonValue::Kind::kNull:
      return nullptr;
    case sorvik::JsonValue::Kind::kBool:
      return value.boolean;
    case sorvik::JsonValue::Kind::kInteger:
      return value.integer;
    case sorvik::JsonValue::Kind::kUnsigned:
      return value.unsigned_integer;
    case sorvik::JsonValue::Kind::kFloat:
      return value.floating;
    case sorvik::JsonValue::Kind::kString:
      return std::string(value.text);
    case sorvik::JsonValue::Kind::kObject:
    case sorvik::JsonValue::Kind::kArray:
      return Json::parse(value.text);
  }
  return nullptr;
}

// Equal values of equal kinds; doubles bit for bit.
bool same(const Json& a, const Json& b) {
  if (a.type() != b.type()) {
    return false;
  }
  if (a.is_number_float()) {
    const double x = a.get<double>();
    const double y = b.get<double>();
    return std::memcmp(&x, &y, sizeof x) == 0;
  }
  if (a.is_structured()) {
    if (a.size() != b.size()) {
      return false;
    }
    if (a.is_array()) {
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same(a[i], b[i])) {
          return false;
        }
      }
      return true;
    }
    for (auto it = a.begin(); it != a.end(); ++it) {
      if (!b.contains(it.key()) || !same(it.value(), b.at(it.key()))) {
        return false;
      }
    }
    return true;
  }
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = text.find('\0');
  std::map<std::string, Json> members;
  const auto collect = [&](std::string_view key, const sorvik::JsonValue& value) {
    members[std::string(key)] = as_document(value);
    return true;
  };
  if (nul != std::string_view::npos) {
    FUZZ_CHECK(!sorvik::scan_json_object(
        text, [](std::string_view, const sorvik::JsonValue&) { return true; }));
  }
  const bool scanned = sorvik::scan_json_object(text.substr(0, nul), collect);
  const Json document = Json::parse(text, nullptr, false);
  const bool parsed = !document.is_discarded() && document.is_object();
  FUZZ_CHECK(scanned == parsed);
  if (parsed) {
    FUZZ_CHECK(members.size() == document.size());
    for (const auto& [key, value] : members) {
      FUZZ_CHECK(document.contains(key) && same(value, document.at(key)));
    }
  }
  return 0;
}
