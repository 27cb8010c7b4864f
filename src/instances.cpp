#include "instances.h"

namespace sorvik {

// Stand-in until discovery and selection land: nothing is discovered.

std::string instance_directory(const std::string& project_root) { return project_root + "/instances"; }

Result<std::vector<std::string>> discover_instance_files(const std::string&) {
  return std::vector<std::string>{};
}

std::string stem_lower(std::string_view) { return {}; }

Result<std::vector<std::string>> resolve_instances(const std::string& project_root,
                                                   const std::vector<std::string>&,
                                                   const std::vector<std::string>&) {
  return discover_instance_files(project_root);
}

bool wildcard_match(std::string_view, std::string_view) { return false; }

}  // namespace sorvik
