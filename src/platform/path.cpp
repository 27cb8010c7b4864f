#include "platform/path.h"

namespace sorvik {

std::optional<std::string_view> file_name(std::string_view path) {
  while (!path.empty()) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
    if (last.empty() || last == ".") {
      path = rest;
      continue;
    }
    if (last == "..") {
      return std::nullopt;
    }
    return last;
  }
  return std::nullopt;
}

std::string_view name_stem(std::string_view name) {
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) {
    return name;
  }
  return name.substr(0, dot);
}

std::optional<std::string_view> name_extension(std::string_view name) {
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) {
    return std::nullopt;
  }
  return name.substr(dot + 1);
}

std::string join_path(std::string_view base, std::string_view tail) {
  if (!tail.empty() && tail.front() == '/') {
    return std::string(tail);
  }
  std::string joined(base);
  if (!joined.empty() && joined.back() != '/') {
    joined.push_back('/');
  }
  joined.append(tail);
  return joined;
}

}  // namespace sorvik
