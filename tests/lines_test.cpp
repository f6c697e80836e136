#include "format/lines.hpp"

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
#include <vector>

#include "format/digits.hpp"
#include "solver/listing.hpp"

namespace sweep::format {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

double from_bits(std::uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Whether the host reads a number's text as the nearest double: glibc does;
// the Windows build's C library and its from_chars, which uses it, are not
// correctly rounded, so there the texts are held to to_chars' alone.
#ifdef _WIN32
constexpr bool kReadsNearest = false;
#else
constexpr bool kReadsNearest = true;
#endif

// A text as from_chars reads it.
double read_back(const char* first, const char* last) {
  double v = 0;
  const std::from_chars_result r = std::from_chars(first, last, v);
  EXPECT_EQ(r.ec, std::errc{}) << std::string(first, last);
  return v;
}

// The double strtod reads for digits 10^exponent (infinity beyond the largest):
// a case, whichever double it is.
double decimal(long long digits, int exponent) {
  char text[48];
  std::snprintf(text, sizeof text, "%llde%d", digits, exponent);
  return std::strtod(text, nullptr);
}

// An exponent of printf's text with at least `digits` digits and no more zeros
// before it than that takes: C libraries write two or three.
std::string with_exponent_digits(std::string text, int digits) {
  const std::size_t e = text.find('e');
  if (e == std::string::npos) return text;
  const std::size_t first = std::min(text.find_first_not_of('0', e + 2), text.size() - 1);
  const std::size_t length = text.size() - first;
  const std::size_t zeros =
      length < static_cast<std::size_t>(digits) ? static_cast<std::size_t>(digits) - length : 0;
  return text.substr(0, e + 2) + std::string(zeros, '0') + text.substr(first);
}

// printf's %.Ng of v with that many exponent digits.
std::string printf_g(double v, int digits, int exponent_digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, v);
  return with_exponent_digits(text, exponent_digits);
}

// to_chars' shortest text of v with that many exponent digits.
std::string shortest(double v, int exponent_digits) {
  char text[64];
  return with_exponent_digits({text, std::to_chars(text, text + sizeof text, v).ptr},
                              exponent_digits);
}

LineFormat format_of(int digits, int exponent_digits) {
  LineFormat f;
  f.digits = digits;
  f.exponent_digits = exponent_digits;
  return f;
}

// format_line's line, checked to stay within line_room and max_line.
std::string line(double v, std::size_t i, const LineFormat& f) {
  constexpr std::size_t kPast = 16;
  std::vector<char> buffer(line_room(f) + kPast, '#');
  char* const end = format_line(v, i, f, buffer.data());
  const std::string text(buffer.data(), end);
  EXPECT_LE(text.size(), max_line(f)) << text;
  EXPECT_EQ(std::string(buffer.end() - kPast, buffer.end()), std::string(kPast, '#')) << text;
  return text;
}

// v and the doubles a few steps of the last bit away on either side.
void add_with_neighbours(std::vector<double>& out, double v) {
  double up = v, down = v;
  out.push_back(v);
  for (int i = 0; i < 3; ++i) {
    up = std::nextafter(up, kInf);
    down = std::nextafter(down, -kInf);
    out.push_back(up);
    out.push_back(down);
  }
}

// Exact ties at some digit count: t 10^p for t ending in 5 and t 5^p below 2^53
// (so exact), in both of the scaling's ways of landing on a value's exponent;
// and c 2^-k for odd c, whose last decimal digit is 5.
std::vector<double> ties(std::mt19937_64& r) {
  std::vector<double> out;
  for (int i = 0; i < 8000; ++i) {
    const int length = static_cast<int>(r() % 16) + 1;  // digits of t, 5 the last
    std::uint64_t t = 5;
    for (int j = 1; j < length; ++j)
      t += (r() % 10) * static_cast<std::uint64_t>(std::pow(10, j));
    std::uint64_t power = 1;
    for (int p = 0; p <= 22 && t <= (std::uint64_t{1} << 53) / power; ++p, power *= 5)
      out.push_back(static_cast<double>(t) * std::pow(10.0, p));  // both exact
  }
  for (int i = 0; i < 8000; ++i) {
    const std::uint64_t c = (r() >> (11 + r() % 52)) | 1;
    out.push_back(std::ldexp(static_cast<double>(c), -static_cast<int>(r() % 64) - 1));
  }
  return out;
}

// Doubles of one kind.
struct Kind {
  const char* name;
  std::function<void(std::mt19937_64&, std::vector<double>&)> add;
};

// The first two: near rounding boundaries.
const Kind kKinds[] = {
    {"decimals of 1 to 18 digits ending in 5, and neighbours",
     [](std::mt19937_64& r, std::vector<double>& out) {
       for (int i = 0; i < 10000; ++i) {
         const long long digits = static_cast<long long>(r() % 100000000000000000) >> (i % 57);
         add_with_neighbours(out, decimal(digits * 10 + 5, static_cast<int>(r() % 640) - 330));
       }
     }},
    {"exact ties", [](std::mt19937_64& r, std::vector<double>& out) { out = ties(r); }},
    {"random bit patterns",
     [](std::mt19937_64& r, std::vector<double>& out) {
       for (int i = 0; i < 60000; ++i)
         out.push_back(from_bits(r()));
     }},
    {"subnormals",
     [](std::mt19937_64& r, std::vector<double>& out) {
       for (int i = 0; i < 20000; ++i)
         out.push_back(from_bits(r() & 0x800fffffffffffffu >> (i % 52)));
     }},
    {"integers",
     [](std::mt19937_64& r, std::vector<double>& out) {
       for (int i = 0; i < 50000; ++i)
         out.push_back(static_cast<double>(r() >> (i % 64)));
       for (int i = -1000; i <= 1000; ++i)
         out.push_back(i);
     }},
    {"powers of ten, rounding carries and neighbours",
     [](std::mt19937_64&, std::vector<double>& out) {
       for (int x = -330; x <= 310; ++x)
         for (long long digits : {1LL, 95LL, 9999995LL, 99999999999999995LL, 999999999999999949LL})
           add_with_neighbours(out, decimal(digits, x));
     }},
    {"extremes",
     [](std::mt19937_64&, std::vector<double>& out) {
       using L = std::numeric_limits<double>;
       for (double v : {L::max(), L::min(), L::denorm_min(), 0.0, 1.0, 0.1, 0.5})
         for (double s : {1.0, -1.0})
           add_with_neighbours(out, s * v);
       out.push_back(-0.0);
     }},
};

// A number of `length` significant digits, its last not zero.
long long significant(std::mt19937_64& r, int length) {
  long long digits = static_cast<long long>(r() % 9) + 1;
  for (int j = 1; j < length; ++j)
    digits = digits * 10 + static_cast<long long>(j + 1 < length ? r() % 10 : r() % 9 + 1);
  return digits;
}

// The kinds the shortest text has besides: where its steps and its layout change.
const Kind kShortestKinds[] = {
    {"powers of two and neighbours",
     [](std::mt19937_64&, std::vector<double>& out) {
       for (int e = -1074; e <= 1023; ++e)
         add_with_neighbours(out, std::ldexp(1.0, e));
     }},
    {"1 to 17 significant digits where fixed and scientific are as long, and neighbours",
     [](std::mt19937_64& r, std::vector<double>& out) {
       for (int length = 1; length <= 17; ++length)
         for (int x = -7; x <= length + 6; ++x)
           for (int i = 0; i < 20; ++i)
             add_with_neighbours(out, decimal(significant(r, length), x - length + 1));
     }},
    {"15 to 17 significant digits",
     [](std::mt19937_64& r, std::vector<double>& out) {
       for (int i = 0; i < 30000; ++i)
         out.push_back(decimal(significant(r, 15 + i % 3), static_cast<int>(r() % 600) - 310));
     }},
    {"integers from 2^53 to 10^22, round ones among them",
     [](std::mt19937_64& r, std::vector<double>& out) {
       for (int i = 0; i < 20000; ++i)
         out.push_back(std::ldexp(static_cast<double>(r() >> 11 | std::uint64_t{1} << 52),
                                  static_cast<int>(r() % 22)));
       for (int i = 0; i < 20000; ++i)
         add_with_neighbours(out, decimal(significant(r, 1 + i % 17), static_cast<int>(r() % 23)));
     }},
};

// Calls check(v, kind) for every double of every kind (or of the first `kinds`),
// NaNs and infinities left out.
void for_every_kind(const std::function<void(double, const char*)>& check,
                    std::size_t kinds = std::size(kKinds), std::span<const Kind> more = {}) {
  std::mt19937_64 random(20261101);
  std::vector<const Kind*> all;
  for (const Kind& kind : std::span(kKinds, kinds))
    all.push_back(&kind);
  for (const Kind& kind : more)
    all.push_back(&kind);
  for (const Kind* kind_of : all) {
    const Kind& kind = *kind_of;
    std::vector<double> values;
    kind.add(random, values);
    for (double v : values)
      if (std::isfinite(v)) check(v, kind.name);
  }
}

TEST(Lines, EveryDigitCountIsPrintfsOnEveryKindOfDouble) {
  for_every_kind([](double v, const char* kind) {
    for (int digits = 1; digits <= 17; ++digits)
      for (int exponent_digits : {2, 3})
        ASSERT_EQ(line(v, 0, format_of(digits, exponent_digits)),
                  printf_g(v, digits, exponent_digits) + "\n")
            << kind << ": " << std::hexfloat << v << ", " << digits << " digits";
  });
}

// The shortest text is to_chars' and reads back as the same double.
TEST(Lines, TheShortestReadsBackAsTheSameDouble) {
  for_every_kind(
      [](double v, const char* kind) {
        for (int exponent_digits : {2, 3}) {
          const std::string text = line(v, 0, format_of(kShortest, exponent_digits));
          ASSERT_EQ(text, shortest(v, exponent_digits) + "\n")
              << kind << ": " << std::hexfloat << v;
          if (!kReadsNearest) continue;
          const double back = read_back(text.data(), text.data() + text.size() - 1);
          ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << kind << ": " << text;
        }
      },
      std::size(kKinds), kShortestKinds);
}

// Random bit patterns by the million, each against to_chars, every 16th read back.
TEST(Lines, TheShortestIsToCharsOnMillionsOfBitPatterns) {
  std::mt19937_64 random(20261231);
  long checked = 0;
  for (long i = 0; i < 40000000; ++i) {
    const double v = from_bits(random());
    if (!std::isfinite(v)) continue;
    char text[kDigitsRoom], expected[64];
    char* const end = format_shortest(v, 2, text);
    char* const expected_end = std::to_chars(expected, expected + sizeof expected, v).ptr;
    ASSERT_EQ(std::string(text, end), std::string(expected, expected_end)) << std::hexfloat << v;
    ++checked;
    if (kReadsNearest && i % 16 == 0) {
      const double back = read_back(text, end);
      ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
    }
  }
  EXPECT_GT(checked, 39500000);
}

// Each broken piece of the shortest text gives some case a text other than to_chars'.
TEST(Lines, ShortestCasesCatchEachBrokenPiece) {
  for (ShortestFlaw flaw : {ShortestFlaw::symmetric_ends, ShortestFlaw::exclusive_ends,
                            ShortestFlaw::integral_as_exact, ShortestFlaw::table_rounded_down,
                            ShortestFlaw::longer_fixed_above, ShortestFlaw::longer_fixed_below}) {
    long wrong = 0;
    for_every_kind(
        [&](double v, const char*) {
          char text[kDigitsRoom];
          char* const end = format_shortest_flawed(v, flaw, text);
          if (std::string(text, end) != shortest(v, 2)) ++wrong;
        },
        std::size(kKinds), kShortestKinds);
    EXPECT_GT(wrong, 0) << "flaw " << static_cast<int>(flaw);
  }
  // Unbroken, the same cases give to_chars' texts.
  long wrong = 0;
  for_every_kind(
      [&](double v, const char*) {
        char text[kDigitsRoom];
        char* const end = format_shortest_flawed(v, ShortestFlaw::none, text);
        if (std::string(text, end) != shortest(v, 2)) ++wrong;
      },
      std::size(kKinds), kShortestKinds);
  EXPECT_EQ(wrong, 0);
}

// The values a listing never takes are spelled as to_chars and printf spell them.
TEST(Lines, InfinitiesAndNaNs) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double value;
    const char* text;
  } cases[] = {{kInf, "inf"}, {-kInf, "-inf"}, {nan, "nan"}, {-nan, "-nan"}};
  for (const auto& c : cases)
    for (int digits : {kShortest, 1, 6, 12, 17})
      EXPECT_EQ(line(c.value, 0, format_of(digits, 3)), std::string(c.text) + "\n")
          << digits << " digits";
}

// The fast conversion gives up only where its error bound does not decide
// the rounding: with a window narrower than that bound, some exact tie or
// near one of the cases is rounded wrong, so these cases reach into it.
TEST(Lines, CasesCatchANarrowerWindow) {
  for (std::uint64_t window : {std::uint64_t{0}, std::uint64_t{1}}) {
    long wrong = 0, fast = 0;
    for_every_kind(
        [&](double v, const char*) {
          for (int digits = 1; digits <= 17; ++digits) {
            char text[kDigitsRoom];
            char* const end = format_digits_or_null(v, digits, 2, window, text);
            if (end == nullptr) continue;
            ++fast;
            if (std::string(text, end) != printf_g(v, digits, 2)) ++wrong;
          }
        },
        2);
    EXPECT_GT(fast, 1000000);
    EXPECT_GT(wrong, 0) << "window " << window;
  }
}

// A table's line: the index, x1 + i h and the value, tab-separated, each number
// as printf writes it.
TEST(Lines, TableLinesAreIndexAbscissaAndValue) {
  std::mt19937_64 random(7);
  const std::size_t indices[] = {0, 1, 9, 10, 99999, 1234567, 2147483646};
  for (int digits = 0; digits <= 17; ++digits)
    for (int exponent_digits : {2, 3}) {
      LineFormat f = format_of(digits, exponent_digits);
      f.table = true;
      for (int k = 0; k < 2000; ++k) {
        f.x1 =
            std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 80) - 93);
        f.h = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 80) - 93);
        if (k % 2 != 0) f.x1 = -f.x1;
        const std::size_t i = k < 7 ? indices[k] : static_cast<std::size_t>(random() % 2147483647);
        const double v = from_bits(random());
        if (!std::isfinite(v)) continue;
        const double x = f.x1 + static_cast<double>(i) * f.h;
        const std::string number = digits == kShortest ? shortest(x, exponent_digits)
                                                       : printf_g(x, digits, exponent_digits);
        const std::string value = digits == kShortest ? shortest(v, exponent_digits)
                                                      : printf_g(v, digits, exponent_digits);
        ASSERT_EQ(line(v, i, f), std::to_string(i) + "\t" + number + "\t" + value + "\n")
            << digits << " digits";
      }
    }
}

// The longest lines reach max_line: the widest numbers, and in a table the widest index.
TEST(Lines, TheLongestLinesReachMaxLine) {
  const double widest = -std::numeric_limits<double>::min();  // 17 digits the shortest
  for (int digits : {kShortest, 6, 17}) {
    LineFormat f = format_of(digits, 3);
    EXPECT_EQ(line(widest, 0, f).size(), max_line(f)) << digits << " digits";
    f.table = true;
    f.x1 = widest;
    f.h = 0;
    EXPECT_EQ(line(widest, 2147483647, f).size(), max_line(f)) << digits << " digits";
  }
}

// format_lines is format_line for each value the selection takes, in order,
// within its room.
TEST(Lines, FormatLinesInEitherOrderAndSelection) {
  std::mt19937_64 random(11);
  std::vector<double> values(1000);
  for (double& v : values) {
    v = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 60) - 83);
    if (random() % 2 != 0) v = -v;
  }
  values[3] = kInf;
  values[4] = std::numeric_limits<double>::quiet_NaN();
  values[5] = -0.0;
  constexpr std::size_t kNode = 70000;
  for (int digits : {kShortest, 1, 6, 17})
    for (bool table : {false, true})
      for (bool all : {false, true})
        for (Order order : {Order::ascending, Order::descending}) {
          LineFormat f = format_of(digits, 3);
          f.table = table;
          f.x1 = -1;
          f.h = 1.0 / 3;
          const solver::Selection take{-0.5, 0.75, all};
          std::string expected;
          for (std::size_t k = 0; k < values.size(); ++k) {
            const std::size_t j = order == Order::ascending ? k : values.size() - 1 - k;
            if (all || solver::listed(values[j], take.x1, take.xn))
              expected += line(values[j], kNode + j, f);
          }
          constexpr std::size_t kPast = 16;
          const std::size_t room = values.size() * max_line(f) + line_room(f);
          std::vector<char> buffer(room + kPast, '#');
          char* const end = format_lines(values, kNode, order, take, f, buffer.data());
          EXPECT_EQ(std::string(buffer.data(), end), expected)
              << digits << " digits, table " << table << ", all " << all;
          EXPECT_EQ(std::string(buffer.end() - kPast, buffer.end()), std::string(kPast, '#'));
          EXPECT_GT(expected.size(), all ? values.size() * 2 : 20);
        }
}

// A table's lines listed from a node up give each its index, across the
// lengths where the index gains a digit.
TEST(Lines, TableIndicesCountUpAcrossLengths) {
  std::vector<double> values(1200);
  for (std::size_t j = 0; j < values.size(); ++j)
    values[j] = static_cast<double>(j) / 7;
  LineFormat f = format_of(6, 2);
  f.table = true;
  f.x1 = 0.5;
  f.h = 0.25;
  solver::Selection all;
  all.all = true;
  for (std::size_t node :
       {std::size_t{0}, std::size_t{95}, std::size_t{999990}, std::size_t{2147482000}}) {
    std::string expected;
    for (std::size_t j = 0; j < values.size(); ++j)
      expected += line(values[j], node + j, f);
    std::vector<char> buffer(values.size() * max_line(f) + line_room(f));
    char* const end = format_lines(values, node, Order::ascending, all, f, buffer.data());
    EXPECT_EQ(std::string(buffer.data(), end), expected) << "from node " << node;
    EXPECT_NE(expected.find(std::to_string(node + values.size() - 1) + "\t"), std::string::npos);
  }
}

}  // namespace
}  // namespace sweep::format
