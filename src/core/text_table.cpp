/*
 * Lays a table out in two passes: the widths are taken from the header and all rows first, then
 * every line is written with them. Both render_table overloads end in the one with a decorator. An
 * empty decorator sends rows through format_row; a set one pads and joins cells in its own loop,
 * so the separator and the width fallback must stay the same in both places.
 */
#include "core/text_table.h"

#include <algorithm>

#include "platform/text.h"

namespace sorvik {

namespace {

std::vector<std::size_t> column_widths(const std::vector<std::string>& header,
                                       const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  for (const std::string& title : header) {
    widths.push_back(title.size());
  }
  // The header fixes the number of columns: cells past it are not measured. Header "a", "bb" with
  // a row "xyz", "c" gives widths 3 and 2.
  for (const std::vector<std::string>& row : rows) {
    for (std::size_t column = 0; column < widths.size() && column < row.size(); ++column) {
      widths[column] = std::max(widths[column], row[column].size());
    }
  }
  return widths;
}

std::string rule_line(const std::vector<std::size_t>& widths) {
  std::string line;
  for (std::size_t column = 0; column < widths.size(); ++column) {
    if (column > 0) {
      // As wide as the " | " of the rows, so the plus stands under the bar: widths 3 and 2 give
      // "----+---".
      line += "-+-";
    }
    line.append(widths[column], '-');
  }
  return line;
}

}  // namespace

std::string format_row(const std::vector<std::string>& cells,
                       const std::vector<std::size_t>& widths) {
  std::string line;
  for (std::size_t column = 0; column < cells.size(); ++column) {
    if (column > 0) {
      line += " | ";
    }
    // A cell without a width gets 0, which keeps the index inside `widths`.
    line += pad_right(cells[column], column < widths.size() ? widths[column] : 0);
  }
  return line;
}

std::string render_table(const std::vector<std::string>& header,
                         const std::vector<std::vector<std::string>>& rows) {
  return render_table(header, rows, CellDecorator());
}

std::string render_table(const std::vector<std::string>& header,
                         const std::vector<std::vector<std::string>>& rows,
                         const CellDecorator& decorate) {
  const std::vector<std::size_t> widths = column_widths(header, rows);
  std::string text = format_row(header, widths) + "\n";
  text += rule_line(widths) + "\n";
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (!decorate) {
      text += format_row(rows[row], widths) + "\n";
      continue;
    }
    // Padded first, then decorated, so that the markup never shortens the padding.
    for (std::size_t column = 0; column < rows[row].size(); ++column) {
      if (column > 0) {
        text += " | ";
      }
      const std::size_t width = column < widths.size() ? widths[column] : 0;
      text += decorate(row, column, pad_right(rows[row][column], width));
    }
    text += "\n";
  }
  return text;
}

}  // namespace sorvik
