#pragma once

// Text made safe to stand in HTML and SVG markup, as element text or as an attribute's value.

#include <string>
#include <string_view>

namespace sorvik {

// Text with &, <, >, " and ' replaced by their entities.
std::string html_escape(std::string_view text);

}  // namespace sorvik
