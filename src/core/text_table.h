#pragma once

// Plain-text tables: "a | b | c" rows under a header and a dashed rule, each column as wide as
// its widest cell.

#include <cstddef>
#include <functional>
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

// Gives a padded cell the markup it is shown with (terminal colours), which must not count
// toward any width: the row's index among the rows, the column, and the padded text.
using CellDecorator =
    std::function<std::string(std::size_t row, std::size_t column, const std::string& padded)>;

// The same table with every padded cell of the rows (not the header) passed through `decorate`.
std::string render_table(const std::vector<std::string>& header,
                         const std::vector<std::vector<std::string>>& rows,
                         const CellDecorator& decorate);

}  // namespace sorvik
