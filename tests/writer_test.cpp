#include "console/writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "recorder.hpp"

namespace sweep::console {
namespace {

std::string formatted(double v) {
  char buffer[kMaxFormatted];
  return {buffer, format_general6(v, buffer)};
}

TEST(Format, TheStreamsDefaultFormat) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {2.5, "2.5"},
      {0.75, "0.75"},
      {123456.7, "123457"},
      {123456, "123456"},
      {1234567, "1.23457e+06"},
      {1e6, "1e+06"},
      {999999.5, "1e+06"},
      {1e-5, "1e-05"},
      {0.0001, "0.0001"},
      {0.00012345678, "0.000123457"},
      {-0.0, "-0"},
      {0.0, "0"},
      {-2.5, "-2.5"},
      {0.1 + 0.2, "0.3"},
      {1e100, "1e+100"},
      {std::numeric_limits<double>::max(), "1.79769e+308"},
      {std::numeric_limits<double>::denorm_min(), "4.94066e-324"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatted(c.value), c.text) << c.text;
}

// printf's %.6g in the C locale is the reference the streams follow.
TEST(Format, MatchesPrintfOnRandomDoubles) {
  std::mt19937_64 bits(20261222);
  char expected[64];
  for (int i = 0; i < 200000; ++i) {
    double v;
    const std::uint64_t pattern = bits();
    std::memcpy(&v, &pattern, sizeof v);
    if (std::isnan(v) || std::isinf(v)) continue;  // never listed
    std::snprintf(expected, sizeof expected, "%.6g", v);
    ASSERT_EQ(formatted(v), expected) << std::hexfloat << v;
  }
}

using testing::Recorder;

TEST(Writer, HoldsOutputUntilFlushed) {
  Recorder sink;
  Writer w(sink);
  w.put("y = ");
  w.put(0.75);
  w.put("\n");
  EXPECT_EQ(sink.writes, 0);
  EXPECT_TRUE(w.flush());
  EXPECT_EQ(sink.bytes, "y = 0.75\n");
  EXPECT_TRUE(w.flush());
  EXPECT_EQ(sink.writes, 1);  // nothing left to hand over
}

TEST(Writer, KeepsOrderPastTheBuffer) {
  Recorder sink;
  Writer w(sink);
  std::string expected;
  const std::string big(100000, 'x');
  for (int i = 0; i < 30000; ++i) {
    w.put(i * 0.5);
    w.put("\n");
    expected += formatted(i * 0.5) + "\n";
    if (i == 15000) {
      w.put(big);
      expected += big;
    }
  }
  EXPECT_TRUE(w.flush());
  EXPECT_EQ(sink.bytes, expected);
  EXPECT_GT(sink.writes, 2);
}

// A host whose streams write three exponent digits gets them; fixed notation and
// exponents that already have three are left alone.
TEST(Writer, WidensExponentsToTheHostsWidth) {
  const struct {
    double value;
    const char* two;
    const char* three;
  } cases[] = {
      {1e6, "1e+06", "1e+006"},
      {-1.5e-7, "-1.5e-07", "-1.5e-007"},
      {1.23457e-5, "1.23457e-05", "1.23457e-005"},
      {1e100, "1e+100", "1e+100"},
      {-4.94066e-324, "-4.94066e-324", "-4.94066e-324"},
      {123456, "123456", "123456"},
      {0.0001, "0.0001", "0.0001"},
      {-0.0, "-0", "-0"},
  };
  for (const auto& c : cases) {
    for (const int digits : {2, 3}) {
      Recorder sink;
      Writer w(sink, digits);
      w.put(c.value);
      w.put("\n");
      EXPECT_TRUE(w.flush());
      EXPECT_EQ(sink.bytes, std::string(digits == 2 ? c.two : c.three) + "\n") << digits;
    }
  }
}

TEST(Writer, AFailedWriteStaysFailed) {
  Recorder sink;
  Writer w(sink);
  w.put("lost");
  sink.fail_from = 0;
  EXPECT_FALSE(w.flush());
  sink.fail_from = -1;
  w.put("later");
  EXPECT_FALSE(w.flush());
  EXPECT_FALSE(w.ok());
  EXPECT_EQ(sink.bytes, "");
}

}  // namespace
}  // namespace sweep::console
