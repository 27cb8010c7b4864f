/*
 * Fixes the exact text of padded tables, including trailing spaces. format_row pads cells to given
 * widths, and render_table works out the widths, adds the header and its rule, and can pass body
 * cells through a decorator.
 */
#include "core/text_table.h"

#include <gtest/gtest.h>

namespace sorvik {
namespace {

TEST(FormatRow, PadsEveryCellToItsWidthInCharacters) {
  EXPECT_EQ(format_row({"a", "bb", "c"}, {3, 2, 4}), "a   | bb | c   ");
  // A cell as wide as its column gets no padding; a wider one is never cut.
  EXPECT_EQ(format_row({"abc", "toolong"}, {3, 2}), "abc | toolong");
  // Two characters in four bytes: padded by characters.
  EXPECT_EQ(format_row({"\xC3\xA9\xC3\xA9", "x"}, {4, 1}), "\xC3\xA9\xC3\xA9   | x");
  EXPECT_EQ(format_row({}, {}), "");
}

TEST(RenderTable, ColumnsAreAsWideAsTheirWidestCellInBytes) {
  // The width comes from bytes but the padding from characters: the three accented letters take
  // six bytes, so the column is 6 wide and the cell gets three spaces of padding.
  EXPECT_EQ(render_table({"Name", "N"}, {{"a", "12345"}, {"\xC3\xA9\xC3\xA9\xC3\xA9", "1"}}),
            "Name   | N    \n"
            "-------+------\n"
            "a      | 12345\n"
            "\xC3\xA9\xC3\xA9\xC3\xA9    | 1    \n");
  EXPECT_EQ(render_table({"A", "B"}, {}), "A | B\n--+--\n");
}

TEST(RenderTable, DecoratesPaddedCellsWithoutCountingTheMarkup) {
  const std::vector<std::string> header = {"Name", "Status"};
  const std::vector<std::vector<std::string>> rows = {{"a", "OK"}, {"bb", "LONGER"}};
  const std::string decorated =
      render_table(header, rows, [](std::size_t row, std::size_t column, const std::string& cell) {
        return column == 1 ? "<" + std::to_string(row) + ">" + cell + "</>" : cell;
      });
  EXPECT_EQ(decorated,
            "Name | Status\n"
            "-----+-------\n"
            "a    | <0>OK    </>\n"
            "bb   | <1>LONGER</>\n");
}

}  // namespace
}  // namespace sorvik
