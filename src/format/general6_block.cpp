#include "format/general6_block.hpp"

#include <cpuid.h>
#include <immintrin.h>

#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/digits.hpp"
#include "format/general6.hpp"
#include "format/general6_tables.hpp"
#include "format/log10.hpp"
#include "format/pow10_wide.hpp"
#include "solver/listing.hpp"

// The functions that use AVX2 are compiled for it alone; the rest of the
// program runs on the baseline x86 of either host.
#define SWEEP_AVX2 __attribute__((target("avx2")))

namespace sweep::format {

namespace {

namespace tables = general6_tables;

static_assert(std::endian::native == std::endian::little, "the first byte is the word's lowest");

// The doubles below kSmall, subnormals among them, are scaled by 2^kSmallShift
// first: exactly, into the normal doubles.
constexpr double kSmall = 0x1p-1006;
static_assert(floor_log10_pow2(-1006) == tables::kSmallMostX);

// kScales holds 10^(5-X) 2^-kSmallShift at X - kLeastX for the small doubles'
// X, then 10^(5-X) at X - kLeastX + 1 for the others' (kSmallMostX in both).
constexpr int kSmallIndex = -tables::kLeastX;
constexpr int kNormalIndex = kSmallIndex + 1;
static_assert(std::size(tables::kScales) ==
              static_cast<std::size_t>(tables::kMostX - tables::kLeastX) + 2);

// The script's scalings against the wide table's high words, cut to 53 bits,
// where both have them.
constexpr bool scales_agree_with_the_wide_table() {
  for (int X = tables::kLeastX; X <= tables::kMostX; ++X) {
    const int e = 5 - X;
    if (e < pow10_wide::kMin || e > pow10_wide::kMax) continue;
    const auto i = static_cast<std::size_t>(e - pow10_wide::kMin);
    const std::uint64_t fraction = pow10_wide::kHigh[i] >> 11 & ((std::uint64_t{1} << 52) - 1);
    for (const bool as_small : {false, true}) {
      if (as_small ? X > tables::kSmallMostX : X < tables::kSmallMostX) continue;
      const int shift = as_small ? tables::kSmallShift : 0;
      const auto biased =
          static_cast<std::uint64_t>(pow10_wide::kExponent[i] + 64 + 63 + 1023 - shift);
      const int index = X + (as_small ? kSmallIndex : kNormalIndex);
      if (tables::kScales[index] != std::bit_cast<double>(biased << 52 | fraction)) return false;
    }
  }
  return true;
}
static_assert(scales_agree_with_the_wide_table());

// As the script numbers them: 0 to 9 fixed, 10 and 11 scientific, 12 zero.
constexpr int kCases = 13;
constexpr int kZeroCase = 12;
// The X that stands for zero, which no other value has.
constexpr int kZeroX = tables::kMostX;
static_assert(kZeroX > floor_log10_pow2(1023));
constexpr std::size_t kXs = tables::kMostX - tables::kLeastX + 1;

// What a line of decimal exponent X takes from X: the source bytes past the
// digits ("e", the exponent's sign and three digits, a line break, a minus
// sign) and the first row of its case's layouts (general6_tables.py numbers
// the cases).
struct OfX {
  std::uint64_t tail;
  std::uint32_t row;
};

// For each X, with two exponent digits at least and with three.
struct Exponents {
  std::array<OfX, kXs> narrow, wide;
};

constexpr Exponents kExponents = [] {
  Exponents t{};
  for (int X = tables::kLeastX; X <= tables::kMostX; ++X) {
    const auto i = static_cast<std::size_t>(X - tables::kLeastX);
    const auto x = static_cast<std::uint64_t>(X < 0 ? -X : X);
    const std::uint64_t tail = 'e' | std::uint64_t{X < 0 ? 0x2du : 0x2bu} << 8 |
                               ('0' + x / 100) << 16 | ('0' + x / 10 % 10) << 24 |
                               ('0' + x % 10) << 32 | std::uint64_t{'\n'} << 40 |
                               std::uint64_t{'-'} << 48;
    const int fixed = X >= 0 && X <= 5 ? X : X < 0 && X >= -4 ? 5 - X : -1;
    const bool three = X <= -100 || X >= 100;
    const int narrow = X == kZeroX ? kZeroCase : fixed >= 0 ? fixed : three ? 11 : 10;
    const int wide = X == kZeroX ? kZeroCase : fixed >= 0 ? fixed : 11;
    t.narrow[i] = {tail, static_cast<std::uint32_t>(6 * narrow)};
    t.wide[i] = {tail, static_cast<std::uint32_t>(6 * wide)};
  }
  return t;
}();

// Values a block: few, so that the passes' arrays stay small and close
// together; larger blocks ran slower.
constexpr std::size_t kBlock = 64;

// A block's values through the three passes: each first scaled, then its
// digits made, then its line laid out. Each pass a loop of its own, so that
// the next value's work never waits for this one's.
struct Block {
  alignas(32) double v[kBlock];  // the listed values, in their lines' order
  alignas(32) double y[kBlock];  // |v| 10^(5-X), as scaled, 10^5 <= y < 10^6
  alignas(16) std::int32_t X[kBlock];
  alignas(32) std::uint64_t text[kBlock];  // n's digits as text, then a point and a zero
  alignas(32) std::uint64_t row[kBlock];   // the layout's row past its case's first
  // Those written by format_digits instead, ascending, then their count.
  std::uint16_t exact[kBlock];
  std::size_t exacts;
  std::uint8_t near[kBlock / 4];  // of four values, those the exact path looks at
};

// Takes the next listed values into b, from the one before `at` down to begin,
// up to a block of them; returns their count. Four at a time, all listed as a
// rule; one at a time otherwise, without a branch on each.
SWEEP_AVX2 std::size_t take_listed(Block& b, const double* begin, const double*& at, double x1,
                                   double xn) {
  std::size_t count = 0;
  const __m256d low = _mm256_set1_pd(x1), high = _mm256_set1_pd(xn);
  while (at - begin >= 4 && count <= kBlock - 4) {
    const __m256d v = _mm256_permute4x64_pd(_mm256_loadu_pd(at - 4), _MM_SHUFFLE(0, 1, 2, 3));
    const int listed = _mm256_movemask_pd(
        _mm256_and_pd(_mm256_cmp_pd(v, high, _CMP_LT_OQ), _mm256_cmp_pd(v, low, _CMP_GT_OQ)));
    at -= 4;
    _mm256_storeu_pd(b.v + count, v);
    if (listed == 0xf) {
      count += 4;
      continue;
    }
    for (int j = 0; j < 4; ++j) {
      b.v[count] = at[3 - j];
      count += static_cast<std::size_t>(listed >> j & 1);
    }
  }
  while (at != begin && count < kBlock) {
    const double v = *--at;
    b.v[count] = v;
    count += solver::listed(v, x1, xn) ? std::size_t{1} : std::size_t{0};
  }
  return count;
}

// The binary exponents of four doubles in 32-bit lanes, and floor_log10_pow2 of them.
SWEEP_AVX2 inline __m128i binary_exponents(__m256d a) {
  const __m256i odd_lanes_first = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  return _mm_sub_epi32(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
                           _mm256_srli_epi64(_mm256_castpd_si256(a), 52), odd_lanes_first)),
                       _mm_set1_epi32(1023));
}

SWEEP_AVX2 inline __m128i floor_log10_pow2_lanes(__m128i e) {
  return _mm_srai_epi32(_mm_mullo_epi32(e, _mm_set1_epi32(78913)), 18);
}

// Scales the first count values of b (a multiple of four) as format_general6
// does (general6.cpp gives the bounds), four at a time, and marks those the
// exact path must look at: infinities, NaNs and the scaled values within
// `window` of one half (if exact_near_half).
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a count, then the exact path's terms
SWEEP_AVX2 void scale(Block& b, std::size_t count, double window, bool exact_near_half) {
  const __m256d magnitude_bits = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
  const __m256i odd_lanes_first = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  // Off one half by less than this, or not a number: an infinity's or NaN's y.
  const __m256d near_bound = _mm256_set1_pd(exact_near_half ? window : 0);
  for (std::size_t i = 0; i < count; i += 4) {
    const __m256d a = _mm256_and_pd(_mm256_load_pd(b.v + i), magnitude_bits);
    const __m256d small = _mm256_cmp_pd(a, _mm256_set1_pd(kSmall), _CMP_LT_OQ);
    __m256d scaled_up = a;
    __m128i X0, index;
    // Small values are rare: four normal ones take the shorter way.
    if (_mm256_movemask_pd(small) == 0) [[likely]] {
      X0 = floor_log10_pow2_lanes(binary_exponents(a));
      index = _mm_add_epi32(X0, _mm_set1_epi32(kNormalIndex));
    } else {
      static_assert(tables::kSmallShift == 100);
      scaled_up =
          _mm256_mul_pd(a, _mm256_blendv_pd(_mm256_set1_pd(1), _mm256_set1_pd(0x1p100), small));
      const __m128i small32 = _mm256_castsi256_si128(
          _mm256_permutevar8x32_epi32(_mm256_castpd_si256(small), odd_lanes_first));
      X0 = floor_log10_pow2_lanes(
          _mm_add_epi32(binary_exponents(scaled_up),
                        _mm_and_si128(small32, _mm_set1_epi32(-tables::kSmallShift))));
      // Zero's index, below the table, 0.
      index = _mm_max_epi32(_mm_add_epi32(X0, _mm_add_epi32(_mm_set1_epi32(kNormalIndex), small32)),
                            _mm_setzero_si128());
    }
    // 10^(5-X0) and 10^(4-X0) side by side in the table: two loads a value.
    const auto pair = [&](int at) {
      return _mm_loadu_pd(&tables::kScales[static_cast<std::size_t>(at)]);
    };
    const __m256d even =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(pair(_mm_cvtsi128_si32(index))),
                             pair(_mm_extract_epi32(index, 2)), 1);
    const __m256d odd =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(pair(_mm_extract_epi32(index, 1))),
                             pair(_mm_extract_epi32(index, 3)), 1);
    const __m256d y0 = _mm256_mul_pd(scaled_up, _mm256_unpacklo_pd(even, odd));
    const __m256d y1 = _mm256_mul_pd(scaled_up, _mm256_unpackhi_pd(even, odd));
    const __m256d seven = _mm256_cmp_pd(y0, _mm256_set1_pd(1e6), _CMP_GE_OQ);
    const __m256d y = _mm256_blendv_pd(y0, y1, seven);
    const __m128i X = _mm_sub_epi32(X0, _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
                                            _mm256_castpd_si256(seven), odd_lanes_first)));
    // How far y's fraction lies from one half; an infinity's y less its
    // floor is not a number.
    const __m256d off = _mm256_and_pd(
        _mm256_sub_pd(
            _mm256_sub_pd(y, _mm256_round_pd(y, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC)),
            _mm256_set1_pd(0.5)),
        magnitude_bits);
    const int look = _mm256_movemask_pd(_mm256_cmp_pd(off, near_bound, _CMP_NGE_UQ));
    _mm256_store_pd(b.y + i, y);
    _mm_store_si128(reinterpret_cast<__m128i*>(b.X + i), X);
    b.near[i / 4] = static_cast<std::uint8_t>(look);
  }
}

// 5^k divides m iff m times the inverse of 5^k modulo 2^64 is at most
// (2^64 - 1) / 5^k: multiplying by an odd number permutes the residues, and
// sends the multiples of 5^k to exactly those up to the bound. A multiply,
// not a division, for the ties.
struct FiveDivides {
  std::array<std::uint64_t, 23> inverse, bound;
};

constexpr FiveDivides kFive = [] {
  FiveDivides t{};
  std::uint64_t power = 1, inverse = 1;
  // 5 times 0xcccccccccccccccd is one modulo 2^64.
  static_assert(std::uint64_t{5} * 0xcccccccccccccccd == 1);
  for (std::size_t k = 0; k < t.inverse.size(); ++k) {
    t.inverse[k] = inverse;
    t.bound[k] = ~std::uint64_t{0} / power;
    power *= 5;
    inverse *= 0xcccccccccccccccd;
  }
  return t;
}();

// Rounds value i of b, which scale marked, where it lies exactly halfway
// between two six-digit decimals: to the even one, as printf does. False
// where format_digits must write it instead, as it does infinities and NaNs.
//
// v = m 2^q and y = |v| 10^p, p = 5 - X, lies halfway iff |v| 10^p is an odd
// number over 2: 2-adically, m 2^q 5^p 2^p of valuation -1 (5 is odd), and for
// p < 0 an integer times 5^p, so 5^-p divides m. y is within the scaling's
// error of it, so its floor is the decimal below.
bool rounded_exactly(Block& b, std::size_t i) {
  std::uint64_t bits;
  std::memcpy(&bits, &b.v[i], sizeof bits);
  const int biased = static_cast<int>(bits >> 52 & 0x7ff);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const double y = b.y[i];
  b.y[i] = 100000;  // the digits' pass takes every value's y
  if (biased == 0x7ff || (biased == 0 && fraction == 0)) return false;
  const std::uint64_t m = biased != 0 ? fraction | std::uint64_t{1} << 52 : fraction;
  const int q = biased != 0 ? biased - 1075 : -1074;
  const int p = 5 - b.X[i];
  if (std::countr_zero(m) + q + p != -1) return false;
  if (p < 0) {
    // 5^23 > 2^53 > m.
    if (p < -22) return false;
    const auto k = static_cast<std::size_t>(-p);
    if (m * kFive.inverse[k] > kFive.bound[k]) return false;
  }
  const auto below = static_cast<std::int32_t>(y);
  b.y[i] = below + (below & 1);  // rounded by the digits' pass as it is
  return true;
}

// Each value's y rounded (999999.5 and above carried into the next X), its six
// digits as text, and the row of its line's layout past its case's first (by
// its sign, and its digits up to the last nonzero); four values at a time.
//
// n c, c = ceil(2^48 / 10^5), is n 2^48 / 10^5 and less than n < 2^20 more:
// its top bits n's first digit, bits 16 to 47 plus one the rest's fraction in
// units of 2^-32, above the true one by more than 0 and at most 17 units.
// Times 10, a product's top half is the next digit and its low half the next
// fraction, ten times as far above: after j products at most 17 10^j units,
// less than 2^32 10^(j-5), the least distance from the true value to the
// next digit's step. Every digit is the true one.
SWEEP_AVX2 void make_digits(Block& b, std::size_t count) {
  const __m256i c = _mm256_set1_epi64x(2814749768);
  const __m256i ten = _mm256_set1_epi64x(10);
  for (std::size_t i = 0; i < count; i += 4) {
    // y rounded; zero's y is 0 and 999999.5 and above carry into the next power of ten.
    __m128i n = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_load_pd(b.y + i), _mm256_set1_pd(0.5)));
    const __m128i carry = _mm_cmpeq_epi32(n, _mm_set1_epi32(1000000));
    const __m128i zero = _mm_cmpeq_epi32(n, _mm_setzero_si128());
    n = _mm_blendv_epi8(n, _mm_set1_epi32(100000), _mm_or_si128(carry, zero));
    // Zeros have a layout of their own, whatever their digits.
    __m128i* const X = reinterpret_cast<__m128i*>(b.X + i);
    _mm_store_si128(
        X, _mm_blendv_epi8(_mm_sub_epi32(_mm_load_si128(X), carry), _mm_set1_epi32(kZeroX), zero));
    const __m256i t0 = _mm256_mul_epu32(_mm256_cvtepu32_epi64(n), c);
    const __m256i t1 =
        _mm256_mul_epu32(_mm256_add_epi64(_mm256_srli_epi64(t0, 16), _mm256_set1_epi64x(1)), ten);
    const __m256i t2 = _mm256_mul_epu32(t1, ten);
    const __m256i t3 = _mm256_mul_epu32(t2, ten);
    const __m256i t4 = _mm256_mul_epu32(t3, ten);
    const __m256i t5 = _mm256_mul_epu32(t4, ten);
    // Digit j is t_j's top half (t_0's top 16 bits): gathered, two values to
    // a 128-bit lane, narrowed to bytes and put in their order.
    const __m256 first_last = _mm256_shuffle_ps(_mm256_castsi256_ps(_mm256_srli_epi64(t0, 48)),
                                                _mm256_castsi256_ps(t5), _MM_SHUFFLE(3, 1, 2, 0));
    const __m256 second_third = _mm256_shuffle_ps(_mm256_castsi256_ps(t1), _mm256_castsi256_ps(t2),
                                                  _MM_SHUFFLE(3, 1, 3, 1));
    const __m256 fourth_fifth = _mm256_shuffle_ps(_mm256_castsi256_ps(t3), _mm256_castsi256_ps(t4),
                                                  _MM_SHUFFLE(3, 1, 3, 1));
    const __m256i narrowed = _mm256_packus_epi16(
        _mm256_packus_epi32(_mm256_castps_si256(first_last), _mm256_castps_si256(second_third)),
        _mm256_packus_epi32(_mm256_castps_si256(fourth_fifth), _mm256_setzero_si256()));
    // Bytes by digit, then value: 0 0' 5 5' 1 1' 2 2' 3 3' 4 4'.
    const __m256i in_order = _mm256_setr_epi8(0, 4, 6, 8, 10, 2, -1, -1, 1, 5, 7, 9, 11, 3, -1, -1,
                                              0, 4, 6, 8, 10, 2, -1, -1, 1, 5, 7, 9, 11, 3, -1, -1);
    const __m256i digits = _mm256_shuffle_epi8(narrowed, in_order);
    _mm256_store_si256(reinterpret_cast<__m256i*>(b.text + i),
                       _mm256_add_epi64(digits, _mm256_set1_epi64x(0x302e303030303030)));
    // The last nonzero digit's byte from floor(log2 digits), the exponent of
    // digits (below 2^48) made a double exactly.
    const __m256d as_double = _mm256_sub_pd(
        _mm256_castsi256_pd(_mm256_or_si256(digits, _mm256_castpd_si256(_mm256_set1_pd(0x1p52)))),
        _mm256_set1_pd(0x1p52));
    const __m256i last =
        _mm256_srli_epi64(_mm256_sub_epi64(_mm256_srli_epi64(_mm256_castpd_si256(as_double), 52),
                                           _mm256_set1_epi64x(1023)),
                          3);
    const __m256i negative =
        _mm256_srli_epi64(_mm256_load_si256(reinterpret_cast<const __m256i*>(b.v + i)), 63);
    const __m256i negative_rows =
        _mm256_mul_epu32(negative, _mm256_set1_epi64x(static_cast<long long>(kCases) * 6));
    _mm256_store_si256(reinterpret_cast<__m256i*>(b.row + i),
                       _mm256_add_epi64(last, negative_rows));
  }
}

// Each value's line: its source bytes (the digits' text, the exponent's, a
// line break, a minus sign) laid out by one shuffle, its length from the same
// row; those the exact path left, by format_digits.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): how many, then how they are written
SWEEP_AVX2 char* write_lines(const Block& b, std::size_t count, int exponent_digits, char* out) {
  const OfX* const exponents =
      exponent_digits > 2 ? kExponents.wide.data() : kExponents.narrow.data();
  std::size_t i = 0;
  for (std::size_t e = 0; e <= b.exacts; ++e) {
    // The lines up to the next value written exactly, then that one.
    const std::size_t to = e < b.exacts ? b.exact[e] : count;
    for (; i < to; ++i) {
      const OfX& x = exponents[b.X[i] - tables::kLeastX];
      const __m128i source =
          _mm_set_epi64x(static_cast<long long>(x.tail), static_cast<long long>(b.text[i]));
      const std::size_t k = x.row + b.row[i];
      const __m128i line = _mm_shuffle_epi8(
          source, _mm_loadu_si128(reinterpret_cast<const __m128i*>(tables::kLayout[k])));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), line);
      out += tables::kLength[k];
    }
    if (i < count) {
      char* const last = format_digits(b.v[i], 6, exponent_digits, out);
      *last = '\n';
      out = last + 1;
      ++i;
    }
  }
  return out;
}

}  // namespace

// From the processor's own words (cpuid), not the compiler's runtime, which
// would link a library more into the program.
bool has_avx2() {
  unsigned a, b, c, d;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0)
    return false;
  // The system saves the SSE and AVX registers' state across its switches.
  unsigned low, high;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  if ((low & 6) != 6) return false;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & bit_AVX2) != 0;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the ends in their order, as everywhere
SWEEP_AVX2 char* format_lines_in_blocks(std::span<const double> values, double x1, double xn,
                                        int exponent_digits, double window, bool exact_near_half,
                                        char* first) {
  assert(exponent_digits >= 2 && exponent_digits <= kMaxLineExponentDigits);
  Block b;
  const double* const begin = values.data();
  const double* at = begin + values.size();
  while (at != begin) {
    const std::size_t count = take_listed(b, begin, at, x1, xn);
    const std::size_t whole = (count + 3) / 4 * 4;
    for (std::size_t i = count; i < whole; ++i)
      b.v[i] = 1;
    scale(b, whole, window, exact_near_half);
    b.exacts = 0;
    for (std::size_t g = 0; g < whole / 4; ++g) {
      if (b.near[g] == 0) continue;
      for (std::size_t j = 0; j < 4; ++j) {
        const std::size_t i = 4 * g + j;
        if ((b.near[g] >> j & 1) != 0 && !rounded_exactly(b, i))
          b.exact[b.exacts++] = static_cast<std::uint16_t>(i);
      }
    }
    make_digits(b, whole);
    first = write_lines(b, count, exponent_digits, first);
  }
  return first;
}

}  // namespace sweep::format
