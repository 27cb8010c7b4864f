#include "benchmark/route_lines.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

#include "platform/text.h"

namespace sorvik {

namespace {

constexpr std::string_view kRouteKeyword = "Route";

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// <k> of "Route <k>:", and what follows the colon; none for a line that is no route line.
struct RouteHead {
  std::uint64_t number;
  std::string_view tasks;
};

std::optional<RouteHead> route_head(std::string_view line) {
  if (!line.starts_with(kRouteKeyword)) {
    return std::nullopt;
  }
  const std::string_view rest = line.substr(kRouteKeyword.size());
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view head = rest.substr(0, colon);
  const std::string_view number = trim_whitespace(head);
  // "Routes: 3" or "Route1:" are other words than "Route", not route lines.
  if (number.data() == head.data() || !all_digits(number)) {
    return std::nullopt;
  }
  const std::optional<std::uint64_t> k = parse_u64(number);
  if (!k || *k == 0) {
    return std::nullopt;
  }
  return RouteHead{*k, rest.substr(colon + 1)};
}

// A word of a route: a whole number (an optional sign, then ASCII digits), which `value` holds
// when it fits 64 bits.
struct TaskWord {
  bool whole = false;
  std::optional<std::int64_t> value;
};

TaskWord task_word(std::string_view word) {
  std::string_view digits = word;
  const bool negative = !digits.empty() && digits.front() == '-';
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    digits.remove_prefix(1);
  }
  if (!all_digits(digits)) {
    return TaskWord{};
  }
  const std::optional<std::uint64_t> magnitude = parse_u64(digits);
  constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!magnitude || *magnitude > kLargest) {
    return TaskWord{true, std::nullopt};
  }
  const auto value = static_cast<std::int64_t>(*magnitude);
  return TaskWord{true, negative ? -value : value};
}

// A word as a message quotes it: a solver may print anything, and a message stays one short
// line. Cut by characters of its decoded text, so that the raw bytes and their decoding give
// the same message.
std::string quoted(std::string_view word) {
  constexpr std::size_t kLongest = 32;
  const std::string text = utf8_lossy(word);
  std::size_t end = 0;
  for (std::size_t count = 0; count < kLongest && end < text.size(); ++count) {
    end += decode_utf8_at(text, end).length;
  }
  return "'" + text.substr(0, end) + (end < text.size() ? "...'" : "'");
}

}  // namespace

void RouteLines::read(std::string_view line) {
  const std::optional<RouteHead> head = route_head(line);
  if (!head) {
    return;
  }
  if (last_number_ && head->number <= *last_number_) {
    current_ = PrintedSolution{};
    tasks_ = 0;
    restarted_ = true;
  }
  if (!first_number_) {
    first_number_ = head->number;
  }
  last_number_ = head->number;
  take_tasks(head->number, head->tasks);
}

void RouteLines::take_tasks(std::uint64_t number, std::string_view text) {
  const std::string route = "route " + std::to_string(number);
  const std::vector<std::string_view> words = split_whitespace(text);
  std::vector<std::int64_t> tasks;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const TaskWord word = task_word(words[i]);
    if (!word.whole) {
      add_fault(route + ": " + quoted(words[i]) + " is not a task number");
    } else if (!word.value) {
      add_fault(route + ": task " + quoted(words[i]) + " is beyond any instance");
    } else if (*word.value == 0) {
      // The depot may open and close a route, as the published solution files have it.
      if (i != 0 && i + 1 != words.size()) {
        add_fault(route + " has the depot 0 inside it");
      }
    } else if (tasks_ >= kMaxPrintedTasks) {
      add_fault("more than " + std::to_string(kMaxPrintedTasks) + " tasks printed");
    } else {
      tasks.push_back(*word.value);
      ++tasks_;
    }
  }
  if (!tasks.empty()) {
    current_.routes.push_back(std::move(tasks));
    current_.numbers.push_back(number);
  }
}

void RouteLines::add_fault(std::string text) {
  if (!current_.fault) {
    current_.fault = std::move(text);
  }
}

PrintedSolution printed_solution(const RouteLines& out, const RouteLines& err) {
  return printed_solution(RouteLines(out), RouteLines(err));
}

PrintedSolution printed_solution(RouteLines&& out, RouteLines&& err) {
  if (!err.any()) {
    return std::move(out.current_);
  }
  const bool carries_on = out.any() && !err.restarted_ && *err.first_number_ > *out.last_number_;
  if (!carries_on) {
    return std::move(err.current_);
  }
  PrintedSolution joined = std::move(out.current_);
  joined.routes.insert(joined.routes.end(), std::make_move_iterator(err.current_.routes.begin()),
                       std::make_move_iterator(err.current_.routes.end()));
  joined.numbers.insert(joined.numbers.end(), err.current_.numbers.begin(),
                        err.current_.numbers.end());
  if (!joined.fault) {
    joined.fault = std::move(err.current_.fault);
  }
  return joined;
}

}  // namespace sorvik
