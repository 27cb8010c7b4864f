#pragma once

// The tables of a report as lists of columns, each a header, an alignment and the function that
// makes a row's cell, and the report itself as paragraphs of lines and tables. The text, the
// LaTeX and the HTML renderings all draw from the same lists, so that a column added to a list
// shows in all three.

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sorvik {

// How a column's cells line up where a rendering can say so (LaTeX, HTML). The text tables pad
// every cell on the right, as the harness's own table does.
enum class Align { kLeft, kRight };

template <typename Row>
struct Column {
  std::string header;
  Align align = Align::kRight;
  std::function<std::string(const Row&)> cell;
  bool status = false;  // its cells are status words: painted in a terminal, marked in HTML
};

// A table with its cells made: what every rendering takes.
struct ReportTable {
  std::vector<std::string> header;
  std::vector<Align> align;
  std::set<std::size_t> status_columns;
  std::vector<std::vector<std::string>> rows;
};

template <typename Row>
ReportTable make_table(const std::vector<Column<Row>>& columns, const std::vector<Row>& rows) {
  ReportTable table;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    table.header.push_back(columns[i].header);
    table.align.push_back(columns[i].align);
    if (columns[i].status) {
      table.status_columns.insert(i);
    }
  }
  table.rows.reserve(rows.size());
  for (const Row& row : rows) {
    std::vector<std::string> cells;
    cells.reserve(columns.size());
    for (const Column<Row>& column : columns) {
      cells.push_back(column.cell(row));
    }
    table.rows.push_back(std::move(cells));
  }
  return table;
}

// One paragraph of a report: lines of prose, then a table; either may be missing.
struct Paragraph {
  std::vector<std::string> lines;
  std::optional<ReportTable> table;
};

// What summary and compare write: text for a terminal or a file, or LaTeX to \input in a paper.
enum class TableFormat { kText, kLatex };

// The paragraphs with a blank line between them. Text: the lines as they are and the tables of
// text_table. LaTeX: the lines as comments, and the tables of latex_table.
std::string render_paragraphs(const std::vector<Paragraph>& paragraphs, TableFormat format,
                              bool colour);

// "a | b" rows under a header and a dashed rule; BETTER green and WORSE red in the status
// columns when `colour`.
std::string text_table(const ReportTable& table, bool colour);

// A plain tabular with booktabs rules (\toprule, \midrule, \bottomrule), each column l or r by
// its alignment and every cell escaped: it needs no package but booktabs.
std::string latex_table(const ReportTable& table);

// A table element; a status cell of BETTER or WORSE has the class "better" or "worse", a cell
// of a left-aligned column the class "left".
std::string html_table(const ReportTable& table);

// Text as one line: every control character a space, so that a text read from a journal can
// neither end a line it is set in (a comment, a table row) nor move a terminal's cursor.
std::string without_controls(std::string_view text);

// Text as LaTeX prints it in text mode, on one line (without_controls): the ten characters it gives
// a meaning of its own
// (# $ % & ~ _ ^ \ { }), and < > |, which its default fonts print as other glyphs, are spelled
// as commands, and a hyphen before a hyphen is kept from making a dash.
std::string latex_text(std::string_view text);

}  // namespace sorvik
