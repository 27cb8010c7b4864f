#pragma once

// Plain-text tables: "a | b | c" rows under a header and a dashed rule, each column as wide as
// its widest cell.

#include <cstddef>
#include <string>
#include <vector>

namespace sorvik {

// One row: cells padded to their widths in characters, joined by " | ". Trailing spaces are
// kept; a cell wider than its column is never cut.
std::string format_row(const std::vector<std::string>& cells,
                       const std::vector<std::size_t>& widths);

// The header, the rule and the rows, each line ending in "\n". Widths count bytes while padding
// counts characters, so a cell with multi-byte characters gets a little more room than it
// needs, never less. Every row has as many cells as the header.
std::string render_table(const std::vector<std::string>& header,
                         const std::vector<std::vector<std::string>>& rows);

}  // namespace sorvik
