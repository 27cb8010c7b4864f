/*
 * Joins strings without touching the file system; empty text gives the root followed by "/".
 */
#include "project_path.h"

namespace sorvik {

std::string resolve_project_path(std::string_view project_root, std::string_view text) {
  if (!text.empty() && text.front() == '/') {
    return std::string(text);
  }
  return std::string(project_root) + "/" + std::string(text);
}

}  // namespace sorvik
