/*
 * Pins the geometry and the exact SVG text of the plot helpers, from tick choice and scale mapping
 * up to axes, group marks, lines and legends. Numeric helpers are checked by value and drawing
 * helpers by whole strings, so a changed digit, attribute order or newline fails a test. Several
 * drawing tests share one small frame, whose scales turn data values into the coordinates in the
 * expected text. The tests keep no state between them and can run in any order.
 */
#include "report/svg_plot.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace sorvik {
namespace {

// A frame of round numbers, so that every coordinate can be worked out by hand.
Frame small_frame() {
  // The low ends keep their defaults of 0, so x maps to 10 + 10x and y to 50 - 5y: the value 5
  // lands at (60, 25).
  Frame frame;
  frame.left = 10;
  frame.top = 0;
  frame.width = 100;
  frame.height = 50;
  frame.x_hi = 10;
  frame.y_hi = 10;
  return frame;
}

TEST(Ticks, FallAtOneTwoOrFiveTimesAPowerOfTen) {
  struct Case {
    double lo;
    double hi;
    int wanted;
    std::vector<double> marks;
  };
  // The wanted count is a target, not a promise: -3.2 to 7.5 with 6 wanted gives step 2 and five
  // marks, starting at the first multiple inside the range. An empty range gives its single value.
  const Case cases[] = {
      {0, 100, 5, {0, 20, 40, 60, 80, 100}},
      {0, 10, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {-3.2, 7.5, 6, {-2, 0, 2, 4, 6}},
      {0, 1, 6, {0, 0.2, 0.4, 0.6, 0.8, 1.0}},
      {5, 5, 4, {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lo) + " to " + std::to_string(c.hi));
    const std::vector<double> marks = ticks(c.lo, c.hi, c.wanted);
    // ASSERT leaves the test on a mismatch, so the loop below can't index past the shorter vector.
    ASSERT_EQ(marks.size(), c.marks.size());
    for (std::size_t i = 0; i < marks.size(); ++i) {
      // Steps such as 0.2 have no exact binary form, hence the tolerance.
      EXPECT_NEAR(marks[i], c.marks[i], 1e-9);
    }
  }
  EXPECT_EQ(decimals_for({0, 20, 40}), 0);
  EXPECT_EQ(decimals_for(ticks(0, 1, 6)), 1);
  EXPECT_EQ(decimals_for({0.005, 0.01}), 3);
  // A third never ends in decimals, so this pins the upper limit of six.
  EXPECT_EQ(decimals_for({1.0 / 3}), 6);
}

TEST(Frame, MapsTheScalesOntoTheDrawingWithYUpwards) {
  // Left, top, width and height stay at their defaults here, which pins them too: x runs from 70
  // to 850, y from 296 up to 16.
  Frame frame;
  frame.x_hi = 10;
  frame.y_lo = -5;
  frame.y_hi = 5;
  EXPECT_EQ(frame.x(0), 70);
  EXPECT_EQ(frame.x(5), 460);
  EXPECT_EQ(frame.x(10), 850);
  EXPECT_EQ(frame.y(-5), 296);
  EXPECT_EQ(frame.y(0), 156);
  EXPECT_EQ(frame.y(5), 16);
  EXPECT_EQ(frame.bottom(), 296);
  // Four slots share the width of 780, 195 each; slot 1 starts at 265 and has its middle at 362.5.
  // Slots count from 0.
  const Slots slots = slots_of(frame, 4);
  EXPECT_EQ(slots.width, 195);
  EXPECT_EQ(slots.start(2), 460);
  EXPECT_EQ(slots.middle(1), 362.5);
}

TEST(Axes, DrawGridLinesWithLabelsTheFrameAndBothTitles) {
  EXPECT_EQ(
      axes(small_frame(), {0, 5, 10}, "%", "X <axis>", "Y", 80),
      "<line class=\"grid\" x1=\"10.0\" y1=\"50.0\" x2=\"110.0\" y2=\"50.0\"/>\n"
      "<text x=\"4.0\" y=\"54.0\" text-anchor=\"end\">0%</text>\n"
      "<line class=\"grid\" x1=\"10.0\" y1=\"25.0\" x2=\"110.0\" y2=\"25.0\"/>\n"
      "<text x=\"4.0\" y=\"29.0\" text-anchor=\"end\">5%</text>\n"
      "<line class=\"grid\" x1=\"10.0\" y1=\"0.0\" x2=\"110.0\" y2=\"0.0\"/>\n"
      "<text x=\"4.0\" y=\"4.0\" text-anchor=\"end\">10%</text>\n"
      "<rect class=\"frame\" x=\"10.0\" y=\"0.0\" width=\"100.0\" height=\"50.0\"/>\n"
      "<text x=\"60.0\" y=\"80.0\" text-anchor=\"middle\" class=\"title\">X &lt;axis&gt;</text>\n"
      "<text x=\"18.0\" y=\"25.0\" text-anchor=\"middle\" class=\"title\" "
      "transform=\"rotate(-90 18 25.0)\">Y</text>\n");
  EXPECT_EQ(x_tick_labels(small_frame(), {0, 5, 10}, " s"),
            "<text x=\"10.0\" y=\"66.0\" text-anchor=\"middle\">0 s</text>\n"
            "<text x=\"60.0\" y=\"66.0\" text-anchor=\"middle\">5 s</text>\n"
            "<text x=\"110.0\" y=\"66.0\" text-anchor=\"middle\">10 s</text>\n");
  // The height is rounded to a whole number in both places, and the label is escaped because it
  // sits inside an attribute.
  EXPECT_EQ(svg_open(300.4, "A & B"),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"880\" height=\"300\" "
            "viewBox=\"0 0 880 300\" role=\"img\" aria-label=\"A &amp; B\">\n");
}

TEST(ZeroLine, IsDrawnOnlyWhenTheScaleReachesBelowZero) {
  Frame frame = small_frame();
  EXPECT_EQ(zero_line(frame), "");
  // With the scale from -10 to 10, zero falls halfway up the height of 50, at y = 25.
  frame.y_lo = -10;
  EXPECT_EQ(zero_line(frame),
            "<line class=\"zero\" x1=\"10.0\" y1=\"25.0\" x2=\"110.0\" y2=\"25.0\"/>\n");
}

// Four labels over a width of 40 make slots of 10. The first run covers two slots, so the next
// begins at 30. The last "A" is a run of its own because only neighbours are merged, and no
// separator precedes the first run.
TEST(GroupMarks, SeparateAndLabelEachRunOfEqualLabels) {
  Frame frame = small_frame();
  frame.width = 40;
  frame.height = 10;
  EXPECT_EQ(group_marks(frame, {"A", "A", "B", "A"}),
            "<text x=\"12.0\" y=\"20.0\" text-anchor=\"end\" class=\"group-label\" "
            "transform=\"rotate(-45 12.0 20.0)\">A</text>\n"
            "<line class=\"group\" x1=\"30.0\" y1=\"0.0\" x2=\"30.0\" y2=\"10.0\"/>\n"
            "<text x=\"32.0\" y=\"20.0\" text-anchor=\"end\" class=\"group-label\" "
            "transform=\"rotate(-45 32.0 20.0)\">B</text>\n"
            "<line class=\"group\" x1=\"40.0\" y1=\"0.0\" x2=\"40.0\" y2=\"10.0\"/>\n"
            "<text x=\"42.0\" y=\"20.0\" text-anchor=\"end\" class=\"group-label\" "
            "transform=\"rotate(-45 42.0 20.0)\">A</text>\n");
}

TEST(StepCorners, GoAcrossThenUpAtEachStep) {
  using Points = std::vector<std::pair<double, double>>;
  // Each new point first adds a corner at its x with the old height, then the point itself; the
  // last height is carried on to the end, 10. The parentheses round the expected value keep the
  // macro from splitting it at the commas in braces.
  EXPECT_EQ(step_corners({{0, 25}, {1, 37.5}, {5, 50}}, 10),
            (Points{{0, 25}, {1, 25}, {1, 37.5}, {5, 37.5}, {5, 50}, {10, 50}}));
  EXPECT_EQ(step_corners({{0, 0}}, 10), (Points{{0, 0}, {10, 0}}));
  EXPECT_EQ(step_corners({}, 10), Points{});
}

TEST(LinesAndDots, AreWrittenInTheFramesScalesWithTheirTitlesEscaped) {
  // The attribute text goes in as given, quotes included; only the title is escaped.
  EXPECT_EQ(polyline(small_frame(), {{0, 0}, {5, 5}, {10, 10}}, "class=\"p\"", "a&b"),
            "<polyline class=\"p\" points=\"10.00,50.00 60.00,25.00 110.00,0.00\">"
            "<title>a&amp;b</title></polyline>\n");
  // No frame is passed, so the centre is already in drawing coordinates and is merely rounded to
  // two decimals.
  EXPECT_EQ(dot(1.234, 5.678, false, "x"),
            "<circle cx=\"1.23\" cy=\"5.68\" r=\"3\"><title>x</title></circle>\n");
  EXPECT_EQ(dot(1.234, 5.678, true, "x"),
            "<circle cx=\"1.23\" cy=\"5.68\" r=\"3\" fill=\"#fff\"><title>x</title></circle>\n");
}

TEST(Legend, ShowsEachSeriesMarkInItsColourBesideItsLabel) {
  // Rows are 18 apart, and each mark sits 4 above its text's baseline.
  EXPECT_EQ(legend({"a<b", "c"}, 100, LegendMark::kLine),
            "<line class=\"legend-line\" x1=\"70\" y1=\"96.0\" x2=\"100\" y2=\"96.0\" "
            "stroke=\"#0072B2\"/>\n"
            "<text x=\"108.0\" y=\"100.0\" text-anchor=\"start\" class=\"legend\">a&lt;b</text>\n"
            "<line class=\"legend-line\" x1=\"70\" y1=\"114.0\" x2=\"100\" y2=\"114.0\" "
            "stroke=\"#D55E00\"/>\n"
            "<text x=\"108.0\" y=\"118.0\" text-anchor=\"start\" class=\"legend\">c</text>\n");
  EXPECT_EQ(legend({"c"}, 100, LegendMark::kDot),
            "<circle cx=\"85\" cy=\"96.0\" r=\"4\" fill=\"#0072B2\" stroke=\"#0072B2\"/>\n"
            "<text x=\"108.0\" y=\"100.0\" text-anchor=\"start\" class=\"legend\">c</text>\n");
}

TEST(SeriesColour, GivesSevenDistinctColoursThenRepeats) {
  // Views compare by their characters, so the set counts different colour texts, not different
  // addresses.
  std::set<std::string_view> colours;
  for (std::size_t i = 0; i < 7; ++i) {
    colours.insert(series_colour(i));
  }
  EXPECT_EQ(colours.size(), 7u);
  EXPECT_EQ(series_colour(7), series_colour(0));
}

}  // namespace
}  // namespace sorvik
