// The picture drawn from envelopes made here: its axes' ticks read back from
// the document as a reader takes them (a mark's place and its number), the
// choice of a symmetric logarithmic axis, ranges with nothing or one value in
// them, and what bounds the document's size. What it looks like in a browser
// is picture_look.py's.

#include "plot/picture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "io/writer.hpp"
#include "plot/envelope.hpp"
#include "recorder.hpp"

namespace sweep::plot {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The words as the program gives them, with "<" to be escaped.
constexpr Words kWords{.title = "Значения y в узлах сетки",
                       .x_axis = "x = x1 + i·h",
                       .y_axis = "y",
                       .band = "x1 < y < xn: выводимые значения",
                       .symlog = "симметричная логарифмическая шкала",
                       .nodes = "N = ",
                       .listed = "; выведено значений: ",
                       .non_finite = "; не конечных (не нарисованы): "};

// The values of nodes 3 .. N - 1 of a problem on [x1, xn], and its picture.
struct Drawn {
  std::string svg;
  bool ok = false;
};

Drawn draw_values(const std::vector<double>& values, double x1, double xn) {
  const auto N = static_cast<std::int32_t>(values.size() + 3);
  const auto envelope = std::make_unique<Envelope>(3, values.size());
  envelope->begin({.x1 = x1, .xn = xn});
  envelope->add(values, 3);
  testing::Recorder sink;
  io::Writer out(sink, io::Writer::Buffer::listing);
  const bool ok = draw(*envelope, {.x1 = x1, .xn = xn, .h = (xn - x1) / N, .N = N}, kWords, out);
  return {sink.bytes, ok};
}

// The value of attribute name in the element that begins at from.
double attribute(const std::string& svg, std::size_t from, const std::string& name) {
  const std::size_t at = svg.find(" " + name + "=\"", from);
  EXPECT_NE(at, std::string::npos) << name;
  return std::strtod(svg.c_str() + at + name.size() + 3, nullptr);
}

struct Tick {
  double value, place;
  std::string label;
};

// The ticks of an axis, "x" or "y": where each mark is, and its number read back.
std::vector<Tick> ticks(const std::string& svg, std::string_view axis) {
  std::vector<Tick> found;
  const std::string head = "<g class=\"tick " + std::string(axis) + "\">";
  for (std::size_t at = svg.find(head); at != std::string::npos; at = svg.find(head, at + 1)) {
    const std::size_t text = svg.find('>', svg.find("<text", at)) + 1;
    const std::string label = svg.substr(text, svg.find("</text>", text) - text);
    found.push_back({std::strtod(label.c_str(), nullptr),
                     attribute(svg, svg.find("<line", at), axis == "x" ? "x1" : "y1"), label});
  }
  return found;
}

// Where the points are drawn, top to bottom being smaller to greater.
std::vector<double> point_rows(const std::string& svg) {
  std::vector<double> rows;
  const std::string head = "<circle class=\"point\"";
  for (std::size_t at = svg.find(head); at != std::string::npos; at = svg.find(head, at + 1))
    rows.push_back(attribute(svg, at, "cy"));
  return rows;
}

std::string caption(const std::string& svg, std::string_view what) {
  const std::string head = "<tspan class=\"" + std::string(what) + "\">";
  const std::size_t at = svg.find(head);
  if (at == std::string::npos) return "none";
  const std::size_t from = at + head.size();
  return svg.substr(from, svg.find('<', from) - from);
}

bool symlog(const std::string& svg) {
  return svg.find("class=\"symlog\"") != std::string::npos;
}

// 1, 2 or 5 times a power of ten, to within the rounding of a tick's number.
bool one_two_five(double step) {
  const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
  for (const double m : {1.0, 2.0, 5.0, 10.0})
    if (std::abs(mantissa - m) < 1e-9) return true;
  return false;
}

// On a linear axis: a 1-2-5 step, evenly spaced marks, numbers a reader can tell
// apart, the first and last within a step of the range's ends.
TEST(Picture, LinearTicksAreEvenOneTwoFiveStepsOverTheRange) {
  const struct {
    std::vector<double> values;
    double step;  // by hand: about a sixth of the range, rounded up to 1, 2 or 5 times 10^k
  } cases[] = {
      {{0.75, -0.5, 2.5}, 0.5},     {{-1e-5, 3e-6, 1e-5}, 5e-6},
      {{1e6, 1e6 + 1}, 0.2},  // numbers of seven digits and more
      {{-1.7e308, 1.7e308}, 1e308}, {{3, 1000, 7}, 200},
  };
  for (const auto& c : cases) {
    const std::string svg = draw_values(c.values, -1, 1).svg;
    SCOPED_TRACE(svg);
    ASSERT_FALSE(symlog(svg));
    const std::vector<Tick> y = ticks(svg, "y");
    ASSERT_GE(y.size(), 3U);
    ASSERT_LE(y.size(), 8U);
    const double lo = *std::min_element(c.values.begin(), c.values.end());
    const double hi = *std::max_element(c.values.begin(), c.values.end());
    EXPECT_GE(y.front().value, lo - c.step * 1e-9);
    EXPECT_LT(y.front().value - c.step, lo);
    EXPECT_LE(y.back().value, hi + c.step * 1e-9);
    EXPECT_GT(y.back().value + c.step, hi);
    std::set<std::string> labels;
    for (std::size_t i = 0; i < y.size(); ++i) {
      labels.insert(y[i].label);
      if (i == 0) continue;
      EXPECT_NEAR(y[i].value - y[i - 1].value, c.step, c.step * 1e-6) << y[i].label;
      EXPECT_TRUE(one_two_five(c.step));
      EXPECT_NEAR(y[i - 1].place - y[i].place, y[0].place - y[1].place, 0.02);  // up the page
      EXPECT_GT(y[i - 1].place, y[i].place);
    }
    EXPECT_EQ(labels.size(), y.size());
  }
}

// More than six decades between the least nonzero magnitude and the greatest:
// the axis symmetric logarithmic, said so, with 0 and powers of ten, about ten.
// On a symmetric logarithmic axis whose linear part is short the decades
// next to 0 crowd together: their numbers stay a line apart, the outermost of
// each sign kept.
TEST(Picture, NumbersNearZeroStayALineApart) {
  const std::vector<double> values = {-7.5e8, -2.3, 1.7, 2.5e6};
  const std::string svg = draw_values(values, -1e9, 1e9).svg;
  ASSERT_TRUE(symlog(svg));
  const std::vector<Tick> y = ticks(svg, "y");
  ASSERT_GE(y.size(), 5U);
  EXPECT_LT(y.front().value, -1e7);
  EXPECT_GT(y.back().value, 1e5);
  for (std::size_t i = 1; i < y.size(); ++i)
    EXPECT_GE(y[i - 1].place - y[i].place, 16) << y[i - 1].label << " and " << y[i].label;
}

TEST(Picture, SymmetricLogarithmicPastSixDecades) {
  const struct {
    std::vector<double> values;
    bool symlog;
  } cases[] = {
      {{1, 1e6}, false},         // six decades exactly
      {{1, 1.000001e6}, true},   // just past
      {{-1e-6, 0, 1.5}, true},   // zero counts for nothing
      {{-1e300, 1e300}, false},  // magnitudes alike
      {{0, 0, 5}, false},       {{-7e-300, 2e300}, true}, {{4.9e-324, 1.7e308, -1.7e308}, true},
  };
  for (const auto& c : cases) {
    const std::string svg = draw_values(c.values, -1, 1).svg;
    SCOPED_TRACE(svg);
    EXPECT_EQ(symlog(svg), c.symlog);
    if (!c.symlog) continue;
    const std::vector<Tick> y = ticks(svg, "y");
    EXPECT_GE(y.size(), 3U);
    EXPECT_LE(y.size(), 11U);
    // Values of either sign: marks of that sign.
    for (const double sign : {-1.0, 1.0}) {
      const auto of_sign = [&](double v) { return sign * v > 0; };
      if (std::any_of(c.values.begin(), c.values.end(), of_sign)) {
        EXPECT_TRUE(
            std::any_of(y.begin(), y.end(), [&](const Tick& t) { return of_sign(t.value); }));
      }
    }
    for (std::size_t i = 0; i < y.size(); ++i) {
      const double magnitude = std::abs(y[i].value);
      if (magnitude != 0) {
        EXPECT_NEAR(std::log10(magnitude), std::round(std::log10(magnitude)), 1e-12) << y[i].label;
      }
      if (i > 0) {
        EXPECT_GT(y[i].value, y[i - 1].value);
        EXPECT_LT(y[i].place, y[i - 1].place);
      }
    }
    // The points in the order of their values, within the page.
    const std::vector<double> rows = point_rows(svg);
    ASSERT_EQ(rows.size(), c.values.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
      for (std::size_t j = 0; j < rows.size(); ++j)
        if (c.values[i] < c.values[j]) {
          EXPECT_GT(rows[i], rows[j]);
        }
  }
}

// Values of 1e300 and beyond on a symmetric logarithmic axis: each between the
// marks of the powers of ten around it, at its share of the decades.
TEST(Picture, FarValuesLieBetweenTheirDecades) {
  const std::vector<double> values{1, 1e300, -1e300, 1.7e308, 3e150, 0};
  const std::string svg = draw_values(values, -1, 1).svg;
  ASSERT_TRUE(symlog(svg));
  const std::vector<Tick> y = ticks(svg, "y");
  const std::vector<double> rows = point_rows(svg);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    if (std::abs(v) < 10) continue;
    // The two marks of v's sign around it, or the two nearest it.
    const Tick* below = nullptr;
    const Tick* above = nullptr;
    for (const Tick& t : y) {
      if (t.value == 0 || (t.value > 0) != (v > 0)) continue;
      if (std::abs(t.value) <= std::abs(v) &&
          (!below || std::abs(t.value) > std::abs(below->value)))
        below = &t;
      if (std::abs(t.value) > std::abs(v) && (!above || std::abs(t.value) < std::abs(above->value)))
        above = &t;
    }
    ASSERT_NE(below, nullptr) << v;
    if (above == nullptr) {  // past the last mark: the spacing of the decades below it
      for (const Tick& t : y)
        if (t.value != 0 && (t.value > 0) == (v > 0) &&
            std::abs(t.value) < std::abs(below->value) &&
            (!above || std::abs(t.value) > std::abs(above->value)))
          above = &t;
    }
    ASSERT_NE(above, nullptr) << v;
    const double e0 = std::log10(std::abs(below->value)), e1 = std::log10(std::abs(above->value));
    const double expected =
        below->place + (std::log10(std::abs(v)) - e0) / (e1 - e0) * (above->place - below->place);
    EXPECT_NEAR(rows[i], expected, 0.05) << v;
  }
}

// One value, or many equal: a range about it, ticks on both sides. No finite
// value: a range still, with ticks, and no line.
TEST(Picture, RangesWithOneValueOrNoneStillHaveTicks) {
  for (const double v : {2.5, 0.0, -1e-300, 1.7e308, -1.7e308}) {
    const std::string svg = draw_values({v, v, v}, -1, 1).svg;
    SCOPED_TRACE(svg);
    const std::vector<Tick> y = ticks(svg, "y");
    ASSERT_GE(y.size(), 2U);
    EXPECT_LT(y.front().value, v);
    EXPECT_GT(y.back().value, v);
    for (const double row : point_rows(svg)) {
      EXPECT_LT(row, y.front().place);
      EXPECT_GT(row, y.back().place);
    }
  }
  const std::string svg = draw_values({kNaN, kInf, -kInf}, -1, 1).svg;
  EXPECT_GE(ticks(svg, "y").size(), 2U);
  EXPECT_EQ(svg.find("class=\"values\""), std::string::npos);
  EXPECT_EQ(svg.find("class=\"point\""), std::string::npos);
  EXPECT_EQ(caption(svg, "non-finite"), "3");
  EXPECT_EQ(caption(svg, "listed"), "0");
}

// The x axis from the lesser end to the greater whichever comes first; where
// the abscissae do not spread, the nodes' numbers 0 .. N, said by its title "i".
TEST(Picture, AbscissaeAscendOrTurnToNodeNumbers) {
  const struct {
    double x1, xn;
    bool by_index;
    double first, last;  // the x axis' first and last ticks
  } cases[] = {
      {0, 6, false, 0, 6},
      {5, -5, false, -4, 4},
      {2, 2, true, 0, 10},
      {-1e308, 1e308, true, 0, 10},  // a step beyond the doubles
  };
  for (const auto& c : cases) {
    const std::string svg = draw_values({0.5, 1, 1.5, 1, 0.5, 0, -0.5}, c.x1, c.xn).svg;
    SCOPED_TRACE(svg);
    const bool says_i = svg.find("<text class=\"axis-title x\"") != std::string::npos &&
                        svg.find(">i</text>") != std::string::npos;
    EXPECT_EQ(says_i, c.by_index);
    const std::vector<Tick> x = ticks(svg, "x");
    ASSERT_GE(x.size(), 2U);
    EXPECT_EQ(x.front().value, c.first);
    EXPECT_EQ(x.back().value, c.last);
    for (std::size_t i = 1; i < x.size(); ++i)
      EXPECT_GT(x[i].place, x[i - 1].place);
    // Node 3 at its abscissa: x1 + 3 h, or 3.
    const double at = c.by_index ? 3 : c.x1 + 3 * (c.xn - c.x1) / 10;
    const double place = x.front().place + (at - x.front().value) /
                                               (x.back().value - x.front().value) *
                                               (x.back().place - x.front().place);
    EXPECT_NEAR(attribute(svg, svg.find("<circle"), "cx"), place, 0.01);
  }
}

// The band only where x1 < xn; within the plotting area however far its ends lie.
TEST(Picture, BandOnlyWhereX1IsBelowXnAndWithinTheArea) {
  const std::vector<double> values{-2, 0.5, 2};
  EXPECT_EQ(draw_values(values, 1, -1).svg.find("class=\"band\""), std::string::npos);
  EXPECT_EQ(draw_values(values, 1, 1).svg.find("class=\"band\""), std::string::npos);
  const std::string svg = draw_values(values, -1e308, 1e308).svg;
  const std::size_t band = svg.find("<rect class=\"band\"");
  const std::size_t frame = svg.find("<rect class=\"frame\"");
  ASSERT_NE(band, std::string::npos);
  // The frame's stroke stands half a pixel outside the area.
  EXPECT_EQ(attribute(svg, band, "y"), attribute(svg, frame, "y") + 0.5);
  EXPECT_EQ(attribute(svg, band, "height"), attribute(svg, frame, "height") - 1);
  const std::string inside = draw_values(values, -1, 1).svg;
  const std::vector<Tick> y = ticks(inside, "y");  // -2, -1, 0, 1, 2
  ASSERT_EQ(y.size(), 5U);
  const std::size_t at = inside.find("<rect class=\"band\"");
  EXPECT_NEAR(attribute(inside, at, "y"), y[3].place, 0.01);
  EXPECT_NEAR(attribute(inside, at, "y") + attribute(inside, at, "height"), y[1].place, 0.01);
}

// N <= 3: no node to draw; the document whole all the same.
TEST(Picture, NothingToDrawForThreeStepsOrFewer) {
  for (const std::int32_t N : {1, 3}) {
    const auto envelope = std::make_unique<Envelope>(3, 0);
    envelope->begin({.x1 = 0, .xn = 1});
    testing::Recorder sink;
    io::Writer out(sink, io::Writer::Buffer::listing);
    EXPECT_TRUE(draw(*envelope, {.x1 = 0, .xn = 1, .h = 1.0 / N, .N = N}, kWords, out));
    EXPECT_EQ(sink.bytes.find("class=\"values\""), std::string::npos);
    EXPECT_EQ(caption(sink.bytes, "nodes"), std::to_string(N));
    EXPECT_EQ(caption(sink.bytes, "listed"), "0");
    EXPECT_TRUE(sink.bytes.ends_with("</svg>\n"));
  }
}

// The caption's counts; the caller's words as character data.
TEST(Picture, CaptionCountsAndEscapedWords) {
  const Drawn d = draw_values({0.5, kNaN, 2, -kInf, 0.25, 0.75}, 0, 1);
  EXPECT_TRUE(d.ok);
  EXPECT_EQ(caption(d.svg, "nodes"), "9");
  EXPECT_EQ(caption(d.svg, "listed"), "3");
  EXPECT_EQ(caption(d.svg, "non-finite"), "2");
  EXPECT_NE(d.svg.find("x1 &lt; y &lt; xn: выводимые значения"), std::string::npos);
  EXPECT_EQ(d.svg.find("x1 < y"), std::string::npos);
}

// The most a picture holds: every column of the largest N with values of
// every sign and magnitude, each with its own least, greatest, first and last.
TEST(Picture, SizeBoundedAtTheLargestN) {
  const std::size_t nodes = std::numeric_limits<std::int32_t>::max() - 3;
  const auto envelope = std::make_unique<Envelope>(3, nodes);
  envelope->begin({.x1 = -1, .xn = 1});
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> exponent(-300, 300);
  const Grid& grid = envelope->grid();
  for (std::size_t c = 0; c < grid.columns; ++c)
    for (std::size_t j = 0; j < 4; ++j) {
      const double v = (j % 2 == 0 ? -1 : 1) * std::pow(10.0, exponent(random));
      envelope->add({&v, 1}, grid.first_of(c) + j);
    }
  testing::Recorder sink;
  io::Writer out(sink, io::Writer::Buffer::listing);
  ASSERT_TRUE(
      draw(*envelope, {.x1 = -1, .xn = 1, .h = 2.0 / (nodes + 3), .N = 2147483647}, kWords, out));
  EXPECT_TRUE(symlog(sink.bytes));
  EXPECT_LT(sink.bytes.size(), 100U * 1024);
}

// An output that fails: draw says so.
TEST(Picture, SaysWhenTheOutputFails) {
  const auto envelope = std::make_unique<Envelope>(3, 3);
  envelope->begin({.x1 = 0, .xn = 1});
  const double values[] = {0.1, 0.2, 0.3};
  envelope->add(values, 3);
  testing::Recorder sink;
  sink.fail_from = 0;
  io::Writer out(sink, io::Writer::Buffer::line);
  EXPECT_FALSE(draw(*envelope, {.x1 = 0, .xn = 1, .h = 1.0 / 6, .N = 6}, kWords, out));
}

}  // namespace
}  // namespace sweep::plot
