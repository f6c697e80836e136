#include "format/parse.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "format/general6.hpp"

namespace sweep::format {
namespace {

struct CountCase {
  const char* token;
  NumberFault fault;
  std::int32_t value;
};

TEST(ParseCount, WholeNumbersInThe32BitRange) {
  const CountCase cases[] = {
      {"6", NumberFault::none, 6},
      {"+6", NumberFault::none, 6},
      {"0007", NumberFault::none, 7},
      {"-5", NumberFault::none, -5},
      {"-0", NumberFault::none, 0},
      {"2147483647", NumberFault::none, 2147483647},
      {"-2147483648", NumberFault::none, -2147483647 - 1},
      {"2147483648", NumberFault::out_of_range, 0},
      {"-2147483649", NumberFault::out_of_range, 0},
      {"99999999999999999999999", NumberFault::out_of_range, 0},
      {"6.5", NumberFault::not_whole, 0},
      {"6.", NumberFault::not_whole, 0},
      {"1e3", NumberFault::not_whole, 0},
      {"6,5", NumberFault::not_whole, 0},
      {"abc", NumberFault::not_a_number, 0},
      {"6abc", NumberFault::not_a_number, 0},
      {"0x10", NumberFault::not_a_number, 0},
      {"+", NumberFault::not_a_number, 0},
      {"-", NumberFault::not_a_number, 0},
      {"+-6", NumberFault::not_a_number, 0},
      {"inf", NumberFault::not_a_number, 0},
  };
  for (const CountCase& c : cases) {
    std::int32_t v = 12345;
    EXPECT_EQ(parse_count(c.token, v), c.fault) << c.token;
    if (c.fault == NumberFault::none) {
      EXPECT_EQ(v, c.value) << c.token;
    }
  }
}

struct RealCase {
  const char* token;
  NumberFault fault;
  double value;
};

TEST(ParseReal, TheClassicDecimalSyntax) {
  constexpr double kMin = std::numeric_limits<double>::denorm_min();
  const RealCase cases[] = {
      {"0", NumberFault::none, 0.0},
      {"2.5", NumberFault::none, 2.5},
      {"+2.5", NumberFault::none, 2.5},
      {"-2.5", NumberFault::none, -2.5},
      {"5.", NumberFault::none, 5.0},
      {".5", NumberFault::none, 0.5},
      {"-.5e-3", NumberFault::none, -0.0005},
      {"1e5", NumberFault::none, 1e5},
      {"1E+5", NumberFault::none, 1e5},
      {"0.1", NumberFault::none, 0.1},
      {"007.25", NumberFault::none, 7.25},
      {"1.7976931348623157e308", NumberFault::none, std::numeric_limits<double>::max()},
      {"1e-310", NumberFault::none, 1e-310},
      {"3e-324", NumberFault::none, kMin},  // rounds up to the least subnormal
      {"1e-400", NumberFault::none, 0.0},   // too small: the nearest double is zero
      {"0.0000001e-99999999999", NumberFault::none, 0.0},
      {"0e99999", NumberFault::none, 0.0},
      {"1e400", NumberFault::out_of_range, 0},
      {"-1e400", NumberFault::out_of_range, 0},
      {"1.8e308", NumberFault::out_of_range, 0},
      {"100000000000000000000e290", NumberFault::out_of_range, 0},
      {"0,5", NumberFault::decimal_comma, 0},
      {"-1,5e3", NumberFault::decimal_comma, 0},
      {",5", NumberFault::decimal_comma, 0},
      {"1,5,0", NumberFault::not_a_number, 0},
      {"1,5.0", NumberFault::not_a_number, 0},
      {"1e", NumberFault::not_a_number, 0},
      {"1e+", NumberFault::not_a_number, 0},
      {"e5", NumberFault::not_a_number, 0},
      {".", NumberFault::not_a_number, 0},
      {"-.", NumberFault::not_a_number, 0},
      {"1.2.3", NumberFault::not_a_number, 0},
      {"++1", NumberFault::not_a_number, 0},
      {"inf", NumberFault::not_a_number, 0},
      {"-infinity", NumberFault::not_a_number, 0},
      {"nan", NumberFault::not_a_number, 0},
      {"0x1p3", NumberFault::not_a_number, 0},
      {"1d5", NumberFault::not_a_number, 0},
      {"", NumberFault::not_a_number, 0},
  };
  for (const RealCase& c : cases) {
    double v = -123.0;
    EXPECT_EQ(parse_real(c.token, v), c.fault) << c.token;
    if (c.fault == NumberFault::none) {
      EXPECT_EQ(v, c.value) << c.token;
    }
  }
}

TEST(ParseReal, TooSmallKeepsItsSign) {
  double v = 1;
  ASSERT_EQ(parse_real("-1e-400", v), NumberFault::none);
  EXPECT_EQ(v, 0.0);
  EXPECT_TRUE(std::signbit(v));
}

TEST(ParseReal, FaultLeavesTheValueAlone) {
  double v = 42;
  EXPECT_NE(parse_real("1e400", v), NumberFault::none);
  EXPECT_EQ(v, 42);
}

// A Russian locale uses "," as its decimal point; reading and writing numbers
// must not follow it.
TEST(Numbers, IndependentOfARussianLocale) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "ru_RU.UTF-8") && !std::setlocale(LC_ALL, "Russian"))
    GTEST_SKIP() << "no Russian locale is installed";
  double v = 0;
  double unused = 0;
  const NumberFault point = parse_real("0.5", v);
  const NumberFault comma = parse_real("0,5", unused);
  char buffer[kMaxFormatted];
  const std::string written(buffer, format_general6(2.5, buffer));
  std::setlocale(LC_ALL, before.c_str());
  EXPECT_EQ(point, NumberFault::none);
  EXPECT_EQ(v, 0.5);
  EXPECT_EQ(comma, NumberFault::decimal_comma);
  EXPECT_EQ(written, "2.5");
}

}  // namespace
}  // namespace sweep::format
