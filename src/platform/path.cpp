/*
 * Splits, normalizes and joins paths purely as text. The functions returning views point into
 * their argument, which must outlive the result.
 */
#include "platform/path.h"

namespace sorvik {

std::optional<std::string_view> file_name(std::string_view path) {
  while (!path.empty()) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::string_view rest =
        slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
    // Drops one trailing piece per round: "a/b/./" becomes "a/b/.", then "a/b", whose last
    // component is "b".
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
  // Only the last suffix goes: "x.tar.gz" gives "x.tar".
  return name.substr(0, dot);
}

std::optional<std::string_view> name_extension(std::string_view name) {
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) {
    return std::nullopt;
  }
  // A name ending in a dot has an empty extension, which differs from none.
  return name.substr(dot + 1);
}

std::string path_identity(std::string_view path) {
  std::string identity = path.starts_with('/') ? "/" : "";
  bool first_component = true;
  std::size_t start = 0;
  // The last component ends at the path's size, which sets `start` one past it and ends the loop.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    const std::string_view component = path.substr(start, end - start);
    if (!component.empty() && component != ".") {
      // The root slash is already in place, so separators go only between components: "/a//./b/"
      // gives "/a/b".
      if (!first_component) {
        identity.push_back('/');
      }
      identity.append(component);
      first_component = false;
    }
    start = end + 1;
  }
  return identity;
}

std::string join_path(std::string_view base, std::string_view tail) {
  if (!tail.empty() && tail.front() == '/') {
    return std::string(tail);
  }
  std::string joined(base);
  // An empty base adds no slash, which would make a relative tail absolute.
  if (!joined.empty() && joined.back() != '/') {
    joined.push_back('/');
  }
  joined.append(tail);
  return joined;
}

}  // namespace sorvik
