/*
 * Checks the path from typed rows to finished text: make_table turns column definitions and rows
 * into a table of strings, and the text, LaTeX and HTML renderers each lay out that same table.
 * Further tests pin the escaping these formats need and the way render_paragraphs joins prose and
 * tables. Expected strings are compared whole, so a change of one space in a layout fails here.
 */
#include "report/report_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvik {
namespace {

struct Row {
  std::string name;
  int count;
  std::string status;
};

// Each column has a heading, an alignment and a function that makes the cell from a row. The last
// flag marks a status column; where it is left out the column is a plain one, so only index 2 ends
// up in status_columns.
const std::vector<Column<Row>> kColumns = {
    {"Name", Align::kLeft, [](const Row& row) { return row.name; }},
    {"Count", Align::kRight, [](const Row& row) { return std::to_string(row.count); }},
    {"Status", Align::kLeft, [](const Row& row) { return row.status; }, true},
};

// The names hold characters that need escaping, `_` in LaTeX and `<` and `>` in HTML, and the two
// statuses are ones that get a colour or a class.
const std::vector<Row> kRows = {{"lc1_2_1", 12, "BETTER"}, {"a<b>", 3, "WORSE"}};

TEST(MakeTable, TakesHeadersAlignmentsStatusColumnsAndCellsFromTheColumns) {
  const ReportTable table = make_table(kColumns, kRows);
  EXPECT_EQ(table.header, (std::vector<std::string>{"Name", "Count", "Status"}));
  EXPECT_EQ(table.align, (std::vector<Align>{Align::kLeft, Align::kRight, Align::kLeft}));
  EXPECT_EQ(table.status_columns, (std::set<std::size_t>{2}));
  EXPECT_EQ(table.rows, (std::vector<std::vector<std::string>>{{"lc1_2_1", "12", "BETTER"},
                                                               {"a<b>", "3", "WORSE"}}));
}

TEST(RenderTable, TheSameColumnsInTextLatexAndHtml) {
  const ReportTable table = make_table(kColumns, kRows);
  // Plain text pads every cell on the right, Count too, although its alignment is kRight; only
  // LaTeX and HTML show the alignment. The last column is padded as well, so WORSE gets one space
  // to reach the width of BETTER.
  EXPECT_EQ(text_table(table, false),
            "Name    | Count | Status\n"
            "--------+-------+-------\n"
            "lc1_2_1 | 12    | BETTER\n"
            "a<b>    | 3     | WORSE \n");
  // Colour codes do not count towards the width: the padding space follows the reset code, and the
  // columns line up as they do without colour.
  EXPECT_EQ(text_table(table, true),
            "Name    | Count | Status\n"
            "--------+-------+-------\n"
            "lc1_2_1 | 12    | \x1b[32mBETTER\x1b[0m\n"
            "a<b>    | 3     | \x1b[31mWORSE\x1b[0m \n");
  EXPECT_EQ(latex_table(table),
            "\\begin{tabular}{lrl}\n"
            "\\toprule\n"
            "Name & Count & Status \\\\\n"
            "\\midrule\n"
            "lc1\\_2\\_1 & 12 & BETTER \\\\\n"
            "a\\textless{}b\\textgreater{} & 3 & WORSE \\\\\n"
            "\\bottomrule\n"
            "\\end{tabular}\n");
  // Left-aligned cells carry the class `left` and right-aligned ones none; a status cell adds its
  // word in lower case.
  EXPECT_EQ(html_table(table),
            "<table>\n<thead><tr><th>Name</th><th>Count</th><th>Status</th></tr></thead>\n"
            "<tbody>\n"
            "<tr><td class=\"left\">lc1_2_1</td><td>12</td>"
            "<td class=\"left better\">BETTER</td></tr>\n"
            "<tr><td class=\"left\">a&lt;b&gt;</td><td>3</td>"
            "<td class=\"left worse\">WORSE</td></tr>\n"
            "</tbody>\n</table>\n");
}

TEST(LatexText, SpellsEveryCharacterWithAMeaningOfItsOwnAsACommand) {
  // The `{}` after a command ends its name, so a letter that follows is not taken as part of it.
  // Between hyphens it stops TeX from joining them into a dash, while a single hyphen, as in
  // -0.11, stays bare.
  const std::pair<std::string, std::string> cases[] = {
      {"plain 10/828.94", "plain 10/828.94"},
      {"+0.12%", "+0.12\\%"},
      {"#$%&_{}", "\\#\\$\\%\\&\\_\\{\\}"},
      {"~^\\", "\\textasciitilde{}\\textasciicircum{}\\textbackslash{}"},
      {"<|>", "\\textless{}\\textbar{}\\textgreater{}"},
      {"a--b---c", "a-{}-b-{}-{}-c"},
      {"-0.11", "-0.11"},
      {"ñ é", "ñ é"},
      // A row stays one line of the file.
      {"lc\n101\r\n\\bye", "lc 101  \\textbackslash{}bye"},
  };
  for (const auto& [text, latex] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(latex_text(text), latex);
  }
}

TEST(WithoutControls, ShowsEveryControlCharacterAsASpaceAndKeepsTheRest) {
  // The replacement goes by character: CR LF gives two spaces, and the two bytes of a C1 control
  // give one. Of a colour code only the escape character goes, so `[31m` stays as visible text.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"a\nb\r\nc", "a b  c"},
      {"tab\there\x0c", "tab here "},
      {"\x1b[31mred\x7f", " [31mred "},
      {"next\xc2\x85line \xc2\x9b", "next line  "},  // C1: NEL and CSI
      {"ñ é \xff", "ñ é \xff"},                      // an invalid byte is no character
  };
  for (const auto& [text, shown] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(without_controls(text), shown);
  }
}

// A label, a benchmark id or a solver path read from a journal may hold a line break: it would
// end the comment, and TeX would set the rest.
TEST(RenderParagraphs, KeepsTextFromAJournalInsideItsLatexComment) {
  // Inside a comment backslashes stay unescaped; only line ends and doubled carets could end it.
  // In the last case `^^` becomes `^ ^`, the line break a space and `^^M` becomes `^ ^M`.
  const std::pair<std::string, std::string> cases[] = {
      {"new\n\\bye, 60 s per run", "% new \\bye, 60 s per run\n"},
      {"BASE a\r\n\\bye", "% BASE a  \\bye\n"},
      {"/p/solve\r\\end{document}", "% /p/solve \\end{document}\n"},
      {"^^\n^^M", "% ^ ^ ^ ^M\n"},
  };
  for (const auto& [line, latex] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(render_paragraphs({{{line}, std::nullopt}}, TableFormat::kLatex, false), latex);
  }
}

TEST(RenderParagraphs, PutsABlankLineBetweenParagraphsAndProseInLatexComments) {
  // A paragraph holds lines of prose, a table, or both fields with one left empty, as here.
  const std::vector<Paragraph> paragraphs = {
      {{"Comparing a_b & c"}, std::nullopt},
      {{}, make_table(kColumns, {kRows[0]})},
      {{"one", "^^M ends a line"}, std::nullopt},
  };
  EXPECT_EQ(render_paragraphs(paragraphs, TableFormat::kText, false),
            "Comparing a_b & c\n"
            "\n"
            "Name    | Count | Status\n"
            "--------+-------+-------\n"
            "lc1_2_1 | 12    | BETTER\n"
            "\n"
            "one\n"
            "^^M ends a line\n");
  // TeX would read ^^M as a line end inside the comment: the carets are kept apart.
  EXPECT_EQ(render_paragraphs(paragraphs, TableFormat::kLatex, true),
            "% Comparing a_b & c\n"
            "\n"
            "\\begin{tabular}{lrl}\n"
            "\\toprule\n"
            "Name & Count & Status \\\\\n"
            "\\midrule\n"
            "lc1\\_2\\_1 & 12 & BETTER \\\\\n"
            "\\bottomrule\n"
            "\\end{tabular}\n"
            "\n"
            "% one\n"
            "% ^ ^M ends a line\n");
}

}  // namespace
}  // namespace sorvik
