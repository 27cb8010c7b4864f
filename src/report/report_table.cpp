/*
 * Turns finished tables and paragraphs into plain text, LaTeX or HTML. render_paragraphs picks
 * text_table or latex_table by the format, while html_table serves on its own. Text that could
 * break the markup is treated only as it is written: latex_text for LaTeX cells, without_controls
 * for LaTeX comments, html_escape for HTML. Cells therefore have to arrive unescaped, or they
 * would be escaped twice.
 */
#include "report/report_table.h"

#include "core/judgement.h"
#include "core/text_table.h"
#include "platform/text.h"
#include "report/markup.h"
#include "report/result_text.h"

namespace sorvik {

namespace {

// A line of prose as a LaTeX comment. Its texts come from journals: a line end in one would
// end the comment and set the rest, and so would ^^M, which TeX reads as a line end before it
// sees the comment.
std::string latex_comment(const std::string& prose) {
  const std::string line = without_controls(prose);
  std::string comment = "% ";
  for (std::size_t i = 0; i < line.size(); ++i) {
    comment += line[i];
    // A space parts each pair of carets, so "^^M" becomes "^ ^M" and "^^^" becomes "^ ^ ^".
    if (line[i] == '^' && i + 1 < line.size() && line[i + 1] == '^') {
      comment += ' ';
    }
  }
  return comment + "\n";
}

std::string latex_row(const std::vector<std::string>& cells) {
  std::string row;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // latex_text escapes an ampersand within a cell, so only the ones added here separate columns.
    row += (i == 0 ? "" : " & ") + latex_text(cells[i]);
  }
  return row + " \\\\\n";
}

std::string html_cell_class(const ReportTable& table, std::size_t column, const std::string& cell) {
  std::string classes = table.align[column] == Align::kLeft ? "left" : "";
  // Only status columns are compared, so the word BETTER in a column of names gets no class for
  // it. A left-aligned status cell of BETTER has the classes "left better"; a right-aligned plain
  // cell has no attribute at all.
  if (table.status_columns.count(column) > 0) {
    const std::string_view status = cell == status_word(Status::kBetter)  ? "better"
                                    : cell == status_word(Status::kWorse) ? "worse"
                                                                          : "";
    if (!status.empty()) {
      classes += (classes.empty() ? "" : " ") + std::string(status);
    }
  }
  return classes.empty() ? "" : " class=\"" + classes + "\"";
}

}  // namespace

std::string render_paragraphs(const std::vector<Paragraph>& paragraphs, TableFormat format,
                              bool colour) {
  std::string text;
  for (const Paragraph& paragraph : paragraphs) {
    if (!text.empty()) {
      text += "\n";
    }
    for (const std::string& line : paragraph.lines) {
      text += format == TableFormat::kLatex ? latex_comment(line) : line + "\n";
    }
    if (paragraph.table) {
      text += format == TableFormat::kLatex ? latex_table(*paragraph.table)
                                            : text_table(*paragraph.table, colour);
    }
  }
  return text;
}

std::string text_table(const ReportTable& table, bool colour) {
  if (colour && !table.status_columns.empty()) {
    return render_table(table.header, table.rows, status_colours(table.status_columns));
  }
  return render_table(table.header, table.rows);
}

std::string latex_table(const ReportTable& table) {
  std::string columns;
  for (const Align align : table.align) {
    columns += align == Align::kLeft ? 'l' : 'r';
  }
  std::string latex =
      "\\begin{tabular}{" + columns + "}\n\\toprule\n" + latex_row(table.header) + "\\midrule\n";
  for (const std::vector<std::string>& row : table.rows) {
    latex += latex_row(row);
  }
  return latex + "\\bottomrule\n\\end{tabular}\n";
}

std::string html_table(const ReportTable& table) {
  std::string html = "<table>\n<thead><tr>";
  for (const std::string& title : table.header) {
    html += "<th>" + html_escape(title) + "</th>";
  }
  html += "</tr></thead>\n<tbody>\n";
  for (const std::vector<std::string>& row : table.rows) {
    html += "<tr>";
    // The index also reaches into table.align, so a row must not have more cells than the table
    // has columns; make_table builds them alike.
    for (std::size_t column = 0; column < row.size(); ++column) {
      html += "<td" + html_cell_class(table, column, row[column]) + ">" + html_escape(row[column]) +
              "</td>";
    }
    html += "</tr>\n";
  }
  return html + "</tbody>\n</table>\n";
}

std::string without_controls(std::string_view text) {
  std::string shown;
  for (std::size_t pos = 0; pos < text.size();) {
    // Whole code points are tested, so a control character gives one space however many bytes it
    // has, and CR LF gives two. Bytes that do not decode are copied unchanged.
    const Utf8Step step = decode_utf8_at(text, pos);
    if (step.valid && is_control_character(step.code_point)) {
      shown += ' ';
    } else {
      shown += text.substr(pos, step.length);
    }
    pos += step.length;
  }
  return shown;
}

std::string latex_text(std::string_view cell) {
  // A row is one line of the file: a line break from a journal's text would split it, and two
  // would make a paragraph break.
  const std::string text = without_controls(cell);
  // A single pass over the input keeps the backslashes and braces added here from being escaped in
  // turn. Going byte by byte is enough, as no byte of a multi-byte UTF-8 character equals an ASCII
  // one.
  std::string latex;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '#':
      case '$':
      case '%':
      case '&':
      case '_':
      case '{':
      case '}':
        latex += '\\';
        latex += c;
        break;
      case '~':
        // The empty braces end the command name; without them a letter after the tilde would be
        // read as part of it.
        latex += "\\textasciitilde{}";
        break;
      case '^':
        latex += "\\textasciicircum{}";
        break;
      case '\\':
        latex += "\\textbackslash{}";
        break;
      case '<':
        latex += "\\textless{}";
        break;
      case '>':
        latex += "\\textgreater{}";
        break;
      case '|':
        latex += "\\textbar{}";
        break;
      // "--" comes out as "-{}-"; the last hyphen of a run stays bare.
      case '-':
        // Two hyphens would be set as a dash.
        latex += i + 1 < text.size() && text[i + 1] == '-' ? "-{}" : "-";
        break;
      default:
        latex += c;
    }
  }
  return latex;
}

}  // namespace sorvik
