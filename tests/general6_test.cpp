/*
 * Checks the six-digit conversion of doubles in layers, each resting on the one before.
 * format_general6 is held to literal texts, printf and std::to_chars; format_line is held to the
 * to_chars text with its exponent widened and a line break added; format_lines and its
 * per-processor paths are held to format_line called value by value. Most of the broad tests draw
 * their doubles from kKinds through for_every_kind, and the generators have fixed seeds, so a
 * failing value comes back on the next run.
 */
#include "format/general6.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "solver/listing.hpp"

namespace sweep::format {
namespace {

// The string takes its extent from what format_general6 returns, so no terminating null is relied
// on.
std::string formatted(double v) {
  char buffer[kMaxFormatted];
  return {buffer, format_general6(v, buffer)};
}

TEST(Format, TheStreamsDefaultFormat) {
  // The cases sit on both sides of each change of form. Fixed notation holds for decimal exponents
  // from -4 to 5, judged after rounding: 999999.5 is a tie that rounds to 1000000, whose exponent
  // is 6, so it prints as 1e+06, while 123456.7 stays fixed.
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
    // Hexfloat shows the failing double exactly, where a decimal print could hide its last bits.
    ASSERT_EQ(formatted(v), expected) << std::hexfloat << v;
  }
}

// Doubles of one kind, for comparing with the exact conversion.
struct Kind {
  const char* name;
  // Appends this kind's doubles to the vector, drawing from the caller's generator, so what a kind
  // yields depends on the draws made before it.
  std::function<void(std::mt19937_64&, std::vector<double>&)> add;
};

// Copying the bytes reinterprets the pattern without breaking the aliasing rules; NaN and infinity
// patterns come through as well.
double from_bits(std::uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Going through text leaves the rounding to strtod, where multiplying by a power of ten would add
// an error of its own. Exponents out of range are allowed: 1e-330 reads as zero and 1e310 as
// infinity.
double decimal(long long digits, int exponent) {
  char text[48];
  std::snprintf(text, sizeof text, "%llde%d", digits, exponent);
  return std::strtod(text, nullptr);
}

// v and the doubles a few steps of the last bit away on either side.
void add_with_neighbours(std::vector<double>& out, double v) {
  // Each step starts from the last one, so v brings seven doubles: itself and three on either
  // side. From zero the steps reach the smallest subnormals, and from infinity the way down gives
  // the largest finite doubles.
  double up = v, down = v;
  out.push_back(v);
  for (int i = 0; i < 3; ++i) {
    up = std::nextafter(up, std::numeric_limits<double>::infinity());
    down = std::nextafter(down, -std::numeric_limits<double>::infinity());
    out.push_back(up);
    out.push_back(down);
  }
}

const Kind kKinds[] = {
    {"random bit patterns",
     [](std::mt19937_64& r, std::vector<double>& out) {
       for (int i = 0; i < 1000000; ++i)
         out.push_back(from_bits(r()));
     }},
    {"subnormals",
     [](std::mt19937_64& r, std::vector<double>& out) {
       for (int i = 0; i < 200000; ++i)
         out.push_back(from_bits(r() & 0x800fffffffffffffu >> (i % 52)));
     }},
    {"integers",
     [](std::mt19937_64& r, std::vector<double>& out) {
       // The growing shift spreads the sizes from 64 bits down to one; integers too long for a
       // double's 53 bits are rounded by the cast.
       for (int i = 0; i < 500000; ++i)
         out.push_back(static_cast<double>(r() >> (i % 64)));
     }},
    {"short decimals",
     [](std::mt19937_64& r, std::vector<double>& out) {
       for (int i = 0; i < 500000; ++i) {
         // The remainder is taken before the shift, so the digits run from eight places down to at
         // most 11 when the shift is 23.
         const auto digits = static_cast<long long>(r() % 100000000 >> (i % 24));
         out.push_back(decimal(digits, static_cast<int>(r() % 60) - 40));
       }
     }},
    {"seven digits ending in 5, and neighbours",
     [](std::mt19937_64& r, std::vector<double>& out) {
       for (int i = 0; i < 200000; ++i) {
         // Six random digits and a final 5 put the decimal midway between two six-digit results,
         // as 1234565 is between 1.23456e+06 and 1.23457e+06. The double read is often a little to
         // one side, and its neighbours cover both.
         const auto digits = static_cast<long long>(100000 + r() % 900000) * 10 + 5;
         add_with_neighbours(out, decimal(digits, static_cast<int>(r() % 640) - 330));
       }
       // With j = 0 the tens digit decides a tie. d % 1000 == 5 leaves it an even 0, so 1000005
       // goes down to 1e+06; multiples of 777 bring odd ones, so 1006215 goes up to 1.00622e+06.
       for (int j = 0; j < 16; ++j)  // exact ties: even and odd sixth digits
         for (long long d = 1000005; d < 10000000; d += 10)
           if (d % 1000 == 5 || d % 777 == 0) out.push_back(std::ldexp(static_cast<double>(d), j));
     }},
    {"powers of ten and rounding carries",
     [](std::mt19937_64&, std::vector<double>& out) {
       // The exponents run past both ends of the double range. Among the digits, 99999949 stays at
       // 9.99999e+07 while 99999951 carries through every nine to 1e+08.
       for (int x = -330; x <= 310; ++x)
         for (long long digits : {1LL, 9999995LL, 99999949LL, 99999951LL, 999999LL, 1000001LL})
           add_with_neighbours(out, decimal(digits, x));
     }},
    {"uniform in wide ranges",
     [](std::mt19937_64& r, std::vector<double>& out) {
       for (int i = 0; i < 1000000; ++i) {
         const double scale = std::ldexp(1.0, static_cast<int>(r() % 200) - 100);
         out.push_back(std::uniform_real_distribution<double>(-scale, scale)(r));
       }
     }},
    {"every six significant digits, in every form",
     [](std::mt19937_64& r, std::vector<double>& out) {
       // Each six-digit number appears once as a fixed integer and once negated at a random
       // exponent: 123456 with -8 prints as -0.00123456, with -15 as -1.23456e-10.
       for (long long digits = 100000; digits < 1000000; ++digits) {
         out.push_back(static_cast<double>(digits));
         out.push_back(-decimal(digits, static_cast<int>(r() % 20) - 15));
       }
     }},
    {"the binades where scaling in doubles begins",
     [](std::mt19937_64& r, std::vector<double>& out) {
       // Shifting out 12 bits leaves a 52-bit fraction, so each random value stays within its
       // binade, from 2^e up to but not including 2^(e+1).
       for (int e = -1012; e <= -1000; ++e) {
         add_with_neighbours(out, std::ldexp(1.0, e));
         for (int i = 0; i < 1000; ++i)
           out.push_back(std::ldexp(1.0 + static_cast<double>(r() >> 12) * 0x1p-52, e));
       }
     }},
};

// Calls check(v, kind) for every double of every kind.
void for_every_kind(const std::function<void(double, const char*)>& check) {
  // Made anew on each call, so every test using this sees the same doubles. The kinds share it in
  // turn, so adding or reordering kinds changes the values of those that follow. Infinities and
  // NaNs are passed on to check too.
  std::mt19937_64 random(4);
  for (const Kind& kind : kKinds) {
    std::vector<double> values;
    kind.add(random, values);
    for (double v : values)
      check(v, kind.name);
  }
}

// to_chars in general form with precision 6 is defined to give printf's %.6g in the C locale, so
// this reference needs no locale setting.
std::string exactly(double v) {
  char text[kMaxFormatted];
  return {text, std::to_chars(text, text + kMaxFormatted, v, std::chars_format::general, 6).ptr};
}

TEST(Format, MatchesTheExactConversionOnEveryKindOfDouble) {
  for_every_kind([](double v, const char* kind) {
    ASSERT_EQ(formatted(v), exactly(v)) << kind << ": " << std::hexfloat << v;
  });
}

// Lines with either width of exponent, against the exact conversion with its
// exponent widened here.
TEST(FormatLine, IsTheExactConversionWidenedOnEveryKindOfDouble) {
  for_every_kind([](double v, const char* kind) {
    const std::string narrow = exactly(v);
    const std::size_t e = narrow.find('e');
    // Past the e and its sign, fewer than three digits get one zero: 1e-05 has two and becomes
    // 1e-005, while 1e+100 has three and stays. Texts with no e, inf and nan among them, are left
    // alone.
    const std::string wide = e != std::string::npos && narrow.size() - (e + 2) < 3
                                 ? narrow.substr(0, e + 2) + "0" + narrow.substr(e + 2)
                                 : narrow;
    for (const auto& [digits, text] : {std::pair{2, narrow}, std::pair{3, wide}}) {
      char buffer[kMaxFormatted];
      ASSERT_EQ(std::string(buffer, format_line(v, digits, buffer)), text + "\n")
          << kind << ": " << std::hexfloat << v << ", " << digits << " exponent digits";
    }
  });
}

// Neither writes past the room they are given, whatever they leave as scratch.
TEST(FormatLine, WritesWithinItsRoom) {
  constexpr std::size_t kPast = 16;
  const std::string untouched(kPast, '#');
  for_every_kind([&](double v, const char* kind) {
    // Zero stands for format_general6, which takes no exponent width; 2 and 3 go to format_line.
    for (int digits : {0, 2, 3}) {
      char buffer[kMaxFormatted + kPast];
      // The buffer is filled afresh for each call, so any changed mark beyond kMaxFormatted comes
      // from that call alone.
      std::memset(buffer, '#', sizeof buffer);
      if (digits == 0)
        format_general6(v, buffer);
      else
        format_line(v, digits, buffer);
      ASSERT_EQ(std::string(buffer + kMaxFormatted, kPast), untouched)
          << kind << ": " << std::hexfloat << v << ", " << digits << " exponent digits";
    }
  });
}

// A listed line: the number, its exponent widened to the host's width, a line
// break; never longer than kMaxLine, which the longest lines reach.
TEST(FormatLine, IsTheNumberWidenedOnALineWithinTheLongest) {
  const struct {
    double value;
    int digits;
    const char* line;
  } cases[] = {
      {0.75, 2, "0.75\n"},
      {1e6, 2, "1e+06\n"},
      {1e6, 3, "1e+006\n"},
      {-1.5e-7, 3, "-1.5e-007\n"},
      {-0.0, 3, "-0\n"},
      {-0.00012345678, 3, "-0.000123457\n"},
      {-1.23456789e-300, 2, "-1.23457e-300\n"},
      {-1.23456789e-300, 3, "-1.23457e-300\n"},
      {-std::numeric_limits<double>::max(), 3, "-1.79769e+308\n"},
  };
  std::size_t longest = 0;
  for (const auto& c : cases) {
    char buffer[kMaxFormatted];
    const std::string line(buffer, format_line(c.value, c.digits, buffer));
    EXPECT_EQ(line, c.line) << c.line;
    EXPECT_LE(line.size(), kMaxLine) << c.line;
    longest = std::max(longest, line.size());
  }
  // With the check on each line above, this makes the bound exact: a kMaxLine set too large fails
  // here, one too small fails there. The longest case, -1.23457e-300 with its line break, has 14
  // characters.
  EXPECT_EQ(longest, kMaxLine);
}

// The listed lines of values as format_line writes them one by one, from the
// last value to the first: those the listing's rule lists.
std::string lines_one_by_one(std::span<const double> values, double x1, double xn, int digits) {
  std::string text;
  char buffer[kMaxFormatted];
  // The test decrements after comparing, so the unsigned index runs from size - 1 to 0 and an
  // empty span ends at once.
  for (std::size_t i = values.size(); i-- > 0;)
    if (solver::listed(values[i], x1, xn))
      text.append(buffer, format_line(values[i], digits, buffer));
  return text;
}

std::string lines(std::span<const double> values, double x1, double xn, int digits) {
  // Every value may need a whole kMaxLine; the further kMaxFormatted gives the last line the same
  // scratch room a lone format_line call has, and keeps the buffer from being empty when there are
  // no values.
  std::vector<char> buffer(values.size() * kMaxLine + kMaxFormatted);
  return {buffer.data(), format_lines(values, x1, xn, digits, buffer.data())};
}

// Each path this processor runs, by name.
std::vector<std::pair<LinesPath, const char*>> paths() {
  // AVX2 is added only when runs() reports it, since its instructions would stop the program on a
  // processor without them.
  std::vector<std::pair<LinesPath, const char*>> p{{LinesPath::sse2, "sse2"}};
  if (runs(LinesPath::avx2)) p.emplace_back(LinesPath::avx2, "avx2");
  return p;
}

// Forces one path, where lines() leaves the choice to format_lines, so a path that would not be
// chosen here is still compared.
std::string lines_by(LinesPath path, std::span<const double> values, double x1, double xn,
                     int digits) {
  std::vector<char> buffer(values.size() * kMaxLine + kMaxFormatted);
  return {buffer.data(), format_lines_by(path, values, x1, xn, digits, buffer.data())};
}

TEST(FormatLines, AreEachListedValuesLineFromTheLast) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double least_normal = std::numeric_limits<double>::min();
  const double tie = 1234565;  // exactly between 1.23456e+06 and 1.23457e+06
  const struct {
    const char* name;
    std::vector<double> values;
    // The ends handed to solver::listed; x1 may be above xn, as in the last case.
    double x1, xn;
  } cases[] = {
      {"empty", {}, -kInf, kInf},
      {"one", {2.5}, -kInf, kInf},
      {"two", {2.5, -0.75}, -kInf, kInf},
      {"every form, odd",
       {20000, 19999.99997, 0.0001, -0.00012345678, 1e-5, 123456.7, 1234567, 999999.5, -1e100,
        std::numeric_limits<double>::max(), 1.5e-7},
       -kInf,
       kInf},
      {"zeros among others", {0.0, 1.0, -0.0, -1.0, 0.0, 3e-300}, -kInf, kInf},
      {"not finite among others", {nan, 1.0, kInf, -kInf, 2.0, -nan, 3.0}, -kInf, kInf},
      {"subnormals and the least scaled",
       {tiny, -tiny * 12345, least_normal, -least_normal * 3, 1.5e-303, 1.4e-303, 7.0},
       -kInf,
       kInf},
      {"near ties",
       {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e300), 1000005, 1234565e-10, 0.1234565,
        -2.5e-6 * 1.0000003, 9999995.0, 99999949.0, 99999951.0},
       -kInf,
       kInf},
      {"the ends not listed", {-1.0, 0.5, 1.0, -0.5, 2.0, -2.0, 1.0, 0.25}, -1.0, 1.0},
      {"a run with the ends and the odd one unlisted",
       {-1e9, 19999.9, 20000, 20000, 1e9, 20000, 19999.8, -1e9},
       -1e9,
       1e9},
      {"nothing lies between", {1.0, 2.0, 3.0}, 5.0, -5.0},
  };
  for (const auto& c : cases)
    for (int digits : {2, 3}) {
      // One reference serves format_lines and every path, so a difference between two paths shows
      // up as a failure of the one that departs from format_line.
      const std::string expected = lines_one_by_one(c.values, c.x1, c.xn, digits);
      EXPECT_EQ(lines(c.values, c.x1, c.xn, digits), expected)
          << c.name << ", " << digits << " exponent digits";
      for (const auto& [path, name] : paths())
        EXPECT_EQ(lines_by(path, c.values, c.x1, c.xn, digits), expected)
            << c.name << ", " << digits << " exponent digits, " << name;
    }
}

// Every kind of double, in runs of every length up to a few, pairs split and
// joined differently each time, a few of them left out.
TEST(FormatLines, AreEachListedValuesLineOnEveryKindOfDouble) {
  std::vector<double> values;
  for_every_kind([&](double v, const char*) { values.push_back(v); });
  // Shared by both exponent widths, so the second pass cuts the same values into different runs.
  std::mt19937_64 random(7);
  for (int digits : {2, 3}) {
    for (std::size_t at = 0; at < values.size();) {
      // Lengths are 0 to 8, cut to what remains. A zero length tests an empty run and leaves the
      // position where it is until a later draw moves it on.
      const std::size_t n = std::min(static_cast<std::size_t>(random() % 9), values.size() - at);
      const std::span run(values.data() + at, n);
      // Each end is finite in about a quarter of the runs, drawn separately, so runs with no, one
      // or two finite ends all occur.
      const double x1 = random() % 4 == 0 ? -1.0 : -std::numeric_limits<double>::infinity();
      const double xn = random() % 4 == 0 ? 1.0 : std::numeric_limits<double>::infinity();
      const std::string expected = lines_one_by_one(run, x1, xn, digits);
      ASSERT_EQ(lines(run, x1, xn, digits), expected)
          << "values " << at << " to " << at + n << ", " << digits << " exponent digits";
      for (const auto& [path, name] : paths())
        ASSERT_EQ(lines_by(path, run, x1, xn, digits), expected)
            << "values " << at << " to " << at + n << ", " << digits << " exponent digits, "
            << name;
      at += n;
    }
  }
}

}  // namespace
}  // namespace sweep::format
