#include "core/journal_rows.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace sorvik {

namespace {

// One item of an inner array: a number's spelling, or a string's content.
struct Item {
  std::string_view text;
  bool quoted = false;
};

// A cursor over an array of arrays of numbers and strings.
class Rows {
 public:
  explicit Rows(std::string_view text) : text_(text) {}

  // Calls `begin_row()`, `item(Item)` for each of its items, then `end_row()` for each inner
  // array; false at the first thing that is not of that shape or that a callback refuses.
  template <typename BeginRow, typename TakeItem, typename EndRow>
  bool read(BeginRow begin_row, TakeItem take_item, EndRow end_row) {
    if (!take('[')) {
      return false;
    }
    if (take(']')) {
      return at_end();
    }
    do {
      if (!take('[')) {
        return false;
      }
      begin_row();
      if (!take(']')) {
        do {
          const std::optional<Item> item = next_item();
          if (!item || !take_item(*item)) {
            return false;
          }
        } while (take(','));
        if (!take(']')) {
          return false;
        }
      }
      if (!end_row()) {
        return false;
      }
    } while (take(','));
    return take(']') && at_end();
  }

 private:
  void skip_blanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }
  bool take(char c) {
    skip_blanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool at_end() {
    skip_blanks();
    return pos_ == text_.size();
  }
  // A string without escapes (none of ours has any), or the characters a number is made of.
  std::optional<Item> next_item() {
    skip_blanks();
    if (pos_ < text_.size() && text_[pos_] == '"') {
      const std::size_t end = text_.find('"', pos_ + 1);
      if (end == std::string_view::npos ||
          text_.substr(pos_, end - pos_).find('\\') != std::string_view::npos) {
        return std::nullopt;
      }
      const Item item{text_.substr(pos_ + 1, end - pos_ - 1), true};
      pos_ = end + 1;
      return item;
    }
    const std::size_t start = pos_;
    const auto in_number = [](char c) {
      return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    };
    while (pos_ < text_.size() && in_number(text_[pos_])) {
      ++pos_;
    }
    if (pos_ == start) {
      return std::nullopt;
    }
    return Item{text_.substr(start, pos_ - start), false};
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

template <typename Integer>
bool whole(const Item& item, Integer& out) {
  if (item.quoted) {
    return false;
  }
  const char* const end = item.text.data() + item.text.size();
  const auto [stop, error] = std::from_chars(item.text.data(), end, out);
  return error == std::errc() && stop == end;
}

// A JSON number, or the string the writer puts for a number JSON has none for.
bool number(const Item& item, double& out) {
  if (item.quoted) {
    if (item.text == "nan") {
      out = std::numeric_limits<double>::quiet_NaN();
    } else if (item.text == "inf" || item.text == "-inf") {
      out = item.text == "inf" ? std::numeric_limits<double>::infinity()
                               : -std::numeric_limits<double>::infinity();
    } else {
      return false;
    }
    return true;
  }
  const char* const end = item.text.data() + item.text.size();
  const auto [stop, error] = std::from_chars(item.text.data(), end, out);
  if (error == std::errc::result_out_of_range && stop == end) {
    // As the line scanner reads numbers: beyond the doubles is no number, below them strtod's
    // zero or subnormal.
    const double read = std::strtod(std::string(item.text).c_str(), nullptr);
    out = read;
    return !std::isinf(read);
  }
  return error == std::errc() && stop == end;
}

}  // namespace

bool read_routes(std::string_view text, Routes& out) {
  out.clear();
  return Rows(text).read([&] { out.emplace_back(); },
                         [&](const Item& item) { return whole(item, out.back().emplace_back()); },
                         [] { return true; });
}

bool read_trajectory(std::string_view text, std::vector<TrajectoryPoint>& out) {
  out.clear();
  std::size_t items = 0;
  return Rows(text).read(
      [&] {
        out.emplace_back();
        items = 0;
      },
      [&](const Item& item) {
        TrajectoryPoint& point = out.back();
        switch (items++) {
          case 0:
            // The harness's clock only gives finite times; any other would make the primal
            // integral NaN, so such a point is as malformed as one with a time as text.
            return number(item, point.t) && std::isfinite(point.t);
          case 1:
            return whole(item, point.vehicles);
          case 2:
            return number(item, point.distance);
          default:
            return false;
        }
      },
      [&] { return items == 3; });
}

}  // namespace sorvik
