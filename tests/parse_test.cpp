/*
 * Checks how a numeral's text becomes a 32-bit count or a double, or else a NumberFault that says
 * why it does not. Tables pair tokens with the expected fault and value, first for short tokens,
 * then for numerals thousands of characters long. The scanner, fed the same token in pieces, is
 * then compared with parse_count and parse_real on the whole. The last tests hold what the tables
 * leave open: the sign of a zero, and independence of the process's locale.
 */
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
  // Compared only where fault is none; the rows with a fault hold 0 as a filler.
  std::int32_t value;
};

// The spelling decides, not the value: "6." and "1e3" are whole in value, yet a point, a comma or
// an exponent makes them not_whole. A stray letter, as in "6abc", makes not_a_number instead.
TEST(ParseCount, WholeNumbersInThe32BitRange) {
  // The least value is written -2147483647 - 1 because the minus sign is not part of a literal,
  // and 2147483648 alone does not fit a 32-bit int.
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
    // A value no row expects: were it 0, the "-0" row would pass even if nothing had been stored.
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
  // About 4.94e-324. Half of it is about 2.47e-324, so 3e-324 lies nearer to it than to zero.
  constexpr double kMin = std::numeric_limits<double>::denorm_min();
  // decimal_comma is for a token that would be a number with its one comma read as a point:
  // "-1,5e3" would be -1.5e3, while "1,5.0" would be 1.5.0 and is not_a_number. The exponent is
  // weighed with the digits: "100000000000000000000e290" is 10^310 and out of range, though 290
  // alone is not, and a zero stays zero whatever its exponent.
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
      // Exact equality, with no tolerance: the nearest double is required. It cannot tell -0.0
      // from 0.0, which TooSmallKeepsItsSign does.
      EXPECT_EQ(v, c.value) << c.token;
    }
  }
}

std::string zeros(std::size_t n) {
  return std::string(n, '0');
}

// Numerals longer than any buffer: leading zeros cost nothing, and what follows
// the significant digits a double can need still decides the rounding.
TEST(ParseCount, WholeNumbersOfAnyLength) {
  // An overflow is not final until the token ends: "6" and 5000 zeros is far out of range, but the
  // "e1" after them makes it not_whole.
  const struct {
    std::string token;
    NumberFault fault;
    std::int32_t value;
  } cases[] = {
      {zeros(5000) + "6", NumberFault::none, 6},
      {"-" + zeros(5000) + "2147483648", NumberFault::none, -2147483647 - 1},
      {"+" + zeros(100000) + "2147483647", NumberFault::none, 2147483647},
      {zeros(5000) + "2147483648", NumberFault::out_of_range, 0},
      {"1" + zeros(5000), NumberFault::out_of_range, 0},
      {std::string(5000, '9'), NumberFault::out_of_range, 0},
      {zeros(5000) + "6.", NumberFault::not_whole, 0},
      {"6" + zeros(5000) + "e1", NumberFault::not_whole, 0},
      {zeros(5000) + ",5", NumberFault::not_whole, 0},
      {zeros(5000) + "x", NumberFault::not_a_number, 0},
      {zeros(5000) + "-6", NumberFault::not_a_number, 0},
  };
  for (const auto& c : cases) {
    std::int32_t v = 12345;
    // Tokens here reach 100,011 characters, so a failure shows the first 20 and the length.
    EXPECT_EQ(parse_count(c.token, v), c.fault) << c.token.substr(0, 20) << "… " << c.token.size();
    // Unlike the short table, this also requires that a fault leaves the variable as it was.
    EXPECT_EQ(v, c.fault == NumberFault::none ? c.value : 12345) << c.token.size();
  }
}

// The least double above 1 is 1 + 2^-52; halfway to it, 1 + 2^-53, is a tie that
// rounds to even, 1, unless any digit after it, however far out, is not zero.
TEST(ParseReal, DecimalNumbersOfAnyLength) {
  constexpr double kMax = std::numeric_limits<double>::max();
  constexpr double kAboveOne = 1 + 0x1p-52;
  constexpr double kLeast = std::numeric_limits<double>::denorm_min();
  constexpr double kLeastNormal = std::numeric_limits<double>::min();
  // Exactly 1 + 2^-53, the tie itself, not the half step alone.
  const std::string half_ulp = "1.00000000000000011102230246251565404236316680908203125";
  // The midpoint between the largest subnormal and the least normal double, times
  // 10^308: 768 significant digits, all of which decide the rounding.
  const std::string subnormal_tie =
      "2.225073858507201136057409796709131975934819546351645648023426109724822222021076"
      "94551652952390813508791414915891303962110687008643869459464552765720740782062174"
      "33799881410632673292535522868813721490129811224514518898490572223072852551331557"
      "55015914397476397983411801999323962548289017107081850690630666655994938275772572"
      "01576306269066333264756530000924588831643303777979186961204949739037782970490505"
      "10806099407302629371289589500035837999672072543043602840788957717961509455167482"
      "43471030702609144621572289880258182545180325707018860872113128079512233426288368"
      "62232150377566662250398253433597456888442390026549819838548794829220689472168983"
      "10996983658468140228542433306603398508864458040010349339704275671864433837704860"
      "3786162277173854562306587467901408672332763671875";
  // Zeros and exponent must be added up before the range is judged: in "-0.", 5000 zeros and
  // "25e5001", the digits stand for 2.5e-5001 and the exponent brings them back to 2.5. The
  // subnormal tie rounds to even, up to kLeastNormal; without its last digit 5, or with 4 there
  // and more digits after, it is below the midpoint and gives the largest subnormal, kLeastNormal
  // - kLeast.
  const struct {
    std::string token;
    NumberFault fault;
    double value;
  } cases[] = {
      {"1." + zeros(5000), NumberFault::none, 1.0},
      {zeros(5000) + "2.5", NumberFault::none, 2.5},
      {"-0." + zeros(5000) + "25e5001", NumberFault::none, -2.5},
      {"25" + zeros(5000) + "e-5001", NumberFault::none, 2.5},
      {"0." + zeros(400) + "1e401", NumberFault::none, 1.0},
      {half_ulp, NumberFault::none, 1.0},
      {half_ulp + zeros(5000) + "1", NumberFault::none, kAboveOne},
      {half_ulp + zeros(5000), NumberFault::none, 1.0},
      {subnormal_tie + "e-308", NumberFault::none, kLeastNormal},
      {subnormal_tie.substr(0, subnormal_tie.size() - 1) + "e-308", NumberFault::none,
       kLeastNormal - kLeast},
      {subnormal_tie.substr(0, subnormal_tie.size() - 1) + "4" + zeros(5000) + "1e-308",
       NumberFault::none, kLeastNormal - kLeast},
      {subnormal_tie + zeros(5000) + "1e-308", NumberFault::none, kLeastNormal},
      {"1" + zeros(308), NumberFault::none, 1e308},
      {"1" + zeros(309), NumberFault::out_of_range, 0},
      {"-" + std::string(5000, '9'), NumberFault::out_of_range, 0},
      {"17976931348623157" + zeros(292), NumberFault::none, kMax},
      {"0." + zeros(5000) + "1", NumberFault::none, 0.0},
      {"1e" + zeros(5000) + "5", NumberFault::none, 1e5},
      {"1e-" + std::string(5000, '9'), NumberFault::none, 0.0},
      {"1e+" + std::string(5000, '9'), NumberFault::out_of_range, 0},
      {"0e" + std::string(5000, '9'), NumberFault::none, 0.0},
      {"0." + zeros(5000) + "1e" + std::string(5000, '9'), NumberFault::out_of_range, 0},
      {zeros(5000) + ",5", NumberFault::decimal_comma, 0},
      {"1," + zeros(5000) + "5e3", NumberFault::decimal_comma, 0},
      {"1," + zeros(5000) + ".5", NumberFault::not_a_number, 0},
      {"1." + zeros(5000) + "x", NumberFault::not_a_number, 0},
      {"1." + zeros(5000) + "e", NumberFault::not_a_number, 0},
  };
  for (const auto& c : cases) {
    double v = -123.0;
    EXPECT_EQ(parse_real(c.token, v), c.fault) << c.token.substr(0, 20) << "… " << c.token.size();
    EXPECT_EQ(v, c.fault == NumberFault::none ? c.value : -123.0) << c.token.size();
  }
}

// The reader hands a token over in the pieces it came in: the result is the
// same however it is cut.
TEST(NumeralScanner, PiecesMakeTheSameNumeralAsTheWhole) {
  // The second token is 12345.6789: its 900 zeros are offset by e905. The others give a plain
  // value, a comma, a stray letter, the greatest count and a long negative numeral.
  const std::string tokens[] = {"-12.5e-1",   "0." + zeros(900) + "123456789e905",
                                "6,5",        "1e3x",
                                "2147483647", "-" + zeros(800) + "7"};
  for (const std::string& t : tokens) {
    // Both start at 0, as v and n do below, so the comparisons hold for faults too, where neither
    // side stores anything.
    double whole = 0;
    std::int32_t whole_count = 0;
    const NumberFault real_fault = parse_real(t, whole);
    const NumberFault count_fault = parse_count(t, whole_count);
    // Pieces of 1 cut at every place, as between "e" and its sign; 300 cuts only the two long
    // tokens, within their zeros.
    for (const std::size_t piece : {1u, 2u, 7u, 300u}) {
      NumeralScanner s;
      for (std::size_t at = 0; at < t.size(); at += piece)
        s.feed(std::string_view(t).substr(at, piece));
      double v = 0;
      std::int32_t n = 0;
      EXPECT_EQ(s.real(v), real_fault) << t << " in pieces of " << piece;
      EXPECT_EQ(v, whole) << t << " in pieces of " << piece;
      // The same scanner is asked again after real(), so reading one result must not disturb the
      // other.
      EXPECT_EQ(s.count(n), count_fault) << t << " in pieces of " << piece;
      EXPECT_EQ(n, whole_count) << t << " in pieces of " << piece;
    }
  }
  NumeralScanner reused;
  reused.feed("x");
  // Without this the scanner would hold "x7", which is not_a_number.
  reused.reset();
  reused.feed("7");
  std::int32_t n = 0;
  EXPECT_EQ(reused.count(n), NumberFault::none);
  EXPECT_EQ(n, 7);
}

TEST(ParseReal, TooSmallKeepsItsSign) {
  double v = 1;
  ASSERT_EQ(parse_real("-1e-400", v), NumberFault::none);
  EXPECT_EQ(v, 0.0);
  // Needed beside the comparison above, since -0.0 == 0.0 is true.
  EXPECT_TRUE(std::signbit(v));
}

TEST(ParseReal, FaultLeavesTheValueAlone) {
  double v = 42;
  EXPECT_NE(parse_real("1e400", v), NumberFault::none);
  // Neither infinity nor the greatest double is stored for an overflow.
  EXPECT_EQ(v, 42);
}

// A Russian locale uses "," as its decimal point; reading and writing numbers
// must not follow it.
TEST(Numbers, IndependentOfARussianLocale) {
  // Copied into a string, since a later setlocale call may overwrite the text the pointer refers
  // to.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // The name differs between platforms. A failed setlocale changes nothing, so the skip has no
  // locale to restore.
  if (!std::setlocale(LC_ALL, "ru_RU.UTF-8") && !std::setlocale(LC_ALL, "Russian"))
    GTEST_SKIP() << "no Russian locale is installed";
  double v = 0;
  double unused = 0;
  const NumberFault point = parse_real("0.5", v);
  const NumberFault comma = parse_real("0,5", unused);
  char buffer[kMaxFormatted];
  const std::string written(buffer, format_general6(2.5, buffer));
  // The locale belongs to the whole process, so it is put back before any check; the results were
  // gathered above while the Russian one was in force.
  std::setlocale(LC_ALL, before.c_str());
  EXPECT_EQ(point, NumberFault::none);
  EXPECT_EQ(v, 0.5);
  EXPECT_EQ(comma, NumberFault::decimal_comma);
  EXPECT_EQ(written, "2.5");
}

}  // namespace
}  // namespace sweep::format
