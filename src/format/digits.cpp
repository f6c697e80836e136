#include "format/digits.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>

#include "format/general6.hpp"
#include "format/log10.hpp"
#include "format/pow10_wide.hpp"

namespace sweep::format {

namespace {

// Both hosts are x86 with SSE2, as for format_general6.
#ifndef __SSE2__
#error "the digits are made with SSE2"
#endif
static_assert(std::endian::native == std::endian::little, "the first byte is the word's lowest");

constexpr std::uint64_t kPow10[] = {1,
                                    10,
                                    100,
                                    1000,
                                    10000,
                                    100000,
                                    1000000,
                                    10000000,
                                    100000000,
                                    1000000000,
                                    10000000000,
                                    100000000000,
                                    1000000000000,
                                    10000000000000,
                                    100000000000000,
                                    1000000000000000,
                                    10000000000000000,
                                    100000000000000000};

// The powers the scaling takes, 10^(N-1-K) for every N and every normal
// double's K = floor_log10_pow2 of its binary exponent.
static_assert(pow10_wide::kMin == 1 - 1 - floor_log10_pow2(1023) &&
              pow10_wide::kMax == 17 - 1 - floor_log10_pow2(-1022));

struct Wide {
  std::uint64_t high, low;
};

Wide multiply(std::uint64_t a, std::uint64_t b) {
#ifdef __SIZEOF_INT128__
  __extension__ using Product = unsigned __int128;
  const auto p = static_cast<Product>(a) * b;
  return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
  // The 32-bit host: four products of halves.
  const std::uint64_t a0 = a & 0xffffffffu, a1 = a >> 32, b0 = b & 0xffffffffu, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const std::uint64_t middle = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), middle << 32 | (p00 & 0xffffffffu)};
#endif
}

// The sixteen digits of b1 10^8 + b2, b1, b2 < 10^8, as values 0 to 9 in the
// bytes of two words, the first in the lowest byte of the first word; returns
// one more than the count up to the last nonzero one.
//
// Each is split in two groups of four digits (x 3518437209 / 2^45 is x / 10^4
// below 2^32); each group x < 10^4, times 4, in four 16-bit lanes, whose high
// halves of products make its prefixes x / 1000, x / 100, x / 10 and x
// (8389 / 2^23, 5243 / 2^19 and 13108 / 2^17 are close enough to 1/1000,
// 1/100 and 1/10 below 10^4); each digit is its prefix less ten times the one
// before, none before a group's first.
int sixteen_digits(std::uint32_t b1, std::uint32_t b2, std::uint64_t& w1, std::uint64_t& w2) {
  const __m128i b = _mm_setr_epi32(static_cast<int>(b1), 0, static_cast<int>(b2), 0);
  const __m128i high = _mm_srli_epi64(_mm_mul_epu32(b, _mm_set1_epi32(-776530087)), 45);
  const __m128i low = _mm_sub_epi32(b, _mm_mul_epu32(high, _mm_set1_epi32(10000)));
  // 4 x for the groups of b1 in 16-bit lanes 0 and 1, of b2 in 4 and 5.
  const __m128i groups = _mm_slli_epi16(
      _mm_packs_epi32(_mm_unpacklo_epi32(high, low), _mm_unpackhi_epi32(high, low)), 2);
  const __m128i divisors = _mm_setr_epi16(8389, 5243, 13108, -32768, 8389, 5243, 13108, -32768);
  const __m128i shifts =
      _mm_setr_epi16(1 << 7, 1 << 11, 1 << 13, -32768, 1 << 7, 1 << 11, 1 << 13, -32768);
  const auto digits = [&](__m128i two_groups) {
    const __m128i spread = _mm_unpacklo_epi16(two_groups, two_groups);  // g g h h
    const __m128i x = _mm_unpacklo_epi32(spread, spread);               // g g g g h h h h
    const __m128i q = _mm_mulhi_epu16(_mm_mulhi_epu16(x, divisors), shifts);
    return _mm_sub_epi16(q, _mm_mullo_epi16(_mm_slli_epi64(q, 16), _mm_set1_epi16(10)));
  };
  const __m128i first8 = digits(groups);
  const __m128i last8 = digits(_mm_srli_si128(groups, 8));
  const __m128i all = _mm_packus_epi16(first8, last8);
  std::uint64_t words[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(words), all);
  w1 = words[0];
  w2 = words[1];
  const auto nonzero =
      static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_setzero_si128()))) ^
      0xffffu;
  return 33 - std::countl_zero(nonzero);
}

void store_word(char* out, std::uint64_t word) {
  std::memcpy(out, &word, sizeof word);
}

constexpr std::uint64_t kZeros = 0x3030303030303030u;

// A decimal's digits as text: the first, and the rest in two words of eight
// (sixteen_digits' w1 and w2 as characters); n digits in all.
struct DigitText {
  char first;
  std::uint64_t rest_low, rest_high;
  int n;
};

// Fixed notation, 0 <= X < n or the digits' end before the point: the whole
// digits, then the point and the rest, none where no digit follows.
[[gnu::always_inline]] inline char* put_fixed(char* out, const DigitText& d, int X) {
  const int whole_digits = X + 1;
  out[0] = d.first;
  store_word(out + 1, d.rest_low);
  store_word(out + 9, d.rest_high);
  if (d.n <= whole_digits) return out + whole_digits;
  out[whole_digits] = '.';
  // The digits after the first whole - 1 of the two words.
  const auto b = static_cast<unsigned>(8 * X);
  std::uint64_t lo = d.rest_low, hi = d.rest_high;
  if (b >= 64) {
    lo = d.rest_high >> (b - 64);
  } else if (b != 0) {
    lo = d.rest_low >> b | d.rest_high << (64 - b);
    hi = d.rest_high >> b;
  }
  store_word(out + whole_digits + 1, lo);
  store_word(out + whole_digits + 9, hi);
  return out + d.n + 1;
}

// Fixed notation below one, -4 <= X < 0: "0." and -X-1 zeros, then the digits,
// which go over the rest of the zeros.
[[gnu::always_inline]] inline char* put_fraction(char* out, const DigitText& d, int X) {
  store_word(out, 0x3030303030302e30u);  // "0.000000"
  out += 1 - X;
  out[0] = d.first;
  store_word(out + 1, d.rest_low);
  store_word(out + 9, d.rest_high);
  return out + d.n;
}

// Scientific notation: the first digit, the point and the rest (no point when
// no digit follows), the exponent of two digits or, with wide_exponent or from
// 100 up, three.
[[gnu::always_inline]] inline char* put_scientific(char* out, const DigitText& d, int X,
                                                   bool wide_exponent) {
  out[0] = d.first;
  out[1] = '.';
  store_word(out + 2, d.rest_low);
  store_word(out + 10, d.rest_high);
  out += d.n > 1 ? d.n + 1 : 1;
  const auto x = static_cast<std::uint32_t>(X < 0 ? -X : X);
  const bool three = x >= 100 || wide_exponent;
  out[0] = 'e';
  out[1] = X < 0 ? '-' : '+';
  out[2] = static_cast<char>('0' + x / 100);  // scratch unless three
  out[2 + (three ? 1 : 0)] = static_cast<char>('0' + x % 100 / 10);
  out[3 + (three ? 1 : 0)] = static_cast<char>('0' + x % 10);
  return out + (three ? 5 : 4);
}

// The text of a decimal of 17 digits z (trailing zeros allowed): the first,
// then two words of eight, the count up to its last nonzero digit. The two
// words' parts of z are taken side by side, not one after the other.
[[gnu::always_inline]] inline DigitText digit_text(std::uint64_t z) {
  const std::uint64_t lead = z / kPow10[16];
  const std::uint64_t high8 = z / kPow10[8];
  std::uint64_t w1, w2;
  const int n = sixteen_digits(static_cast<std::uint32_t>(high8 - lead * kPow10[8]),
                               static_cast<std::uint32_t>(z - high8 * kPow10[8]), w1, w2);
  return {static_cast<char>('0' + lead), w1 + kZeros, w2 + kZeros, n};
}

// |v| 10^(N-1-X), v = m 2^e normal (bits of it) and X = floor_log10_pow2 of its
// binary exponent, floor(log10 |v|) or one below: its whole part, its fraction
// in units of 2^-64, and the power's index and shift that made it.
struct Scaled {
  std::uint64_t whole, fraction;
  int X;
  std::size_t i;
  int shift;
};

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a value, then its digits
[[gnu::always_inline]] inline Scaled scale(std::uint64_t bits, int N) {
  const int biased = static_cast<int>(bits >> 52 & 0x7ff);
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
  const int X = floor_log10_pow2(biased - 1023);
  const auto i = static_cast<std::size_t>(N - 1 - X - pow10_wide::kMin);
  const Wide product = multiply(m, pow10_wide::kHigh[i]);
  const std::uint64_t below = multiply(m, pow10_wide::kLow[i]).high;
  const std::uint64_t low = product.low + below;
  const std::uint64_t high = product.high + (low < below ? 1 : 0);
  // y = (high 2^64 + low) 2^-shift, 56 <= shift <= 117.
  const int shift = 1075 - biased - pow10_wide::kExponent[i] - 64;
  assert(shift >= 56 && shift <= 117);
  if (shift >= 64)
    return {high >> (shift - 64), shift == 64 ? low : high << (128 - shift) | low >> (shift - 64),
            X, i, shift};
  return {high << (64 - shift) | low >> shift, low << (64 - shift), X, i, shift};
}

// Writes v with N significant digits as %.Ng does, or returns null where the
// exact conversion must decide.
//
// v = m 2^e and K = floor(log10 |v|) or one below it. y = |v| 10^(N-1-K) is
// scaled by the 128-bit power rounded down: m times it, cut to its top 128
// bits, is below the true product by less than 2 units of its last bit, and
// that bit is at most 2^-56 (y < 10^18, the product at least 2^115). So y's
// fraction, in units of 2^-64, is at most 2^9 below the true one: which way y
// rounds is decided unless the fraction lies within the window below one half.
// Exact ties land there too, and go to the exact conversion's even digit.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a value, then how it is written
[[gnu::always_inline]] inline char* write_digits(double v, int N, bool wide_exponent,
                                                 std::uint64_t window, char* first) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const int biased = static_cast<int>(bits >> 52 & 0x7ff);
  if (biased == 0 || biased == 0x7ff) return nullptr;
  const Scaled y = scale(bits, N);
  int X = y.X;
  const std::uint64_t whole = y.whole, fraction = y.fraction;

  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  std::uint64_t d;
  if (whole < kPow10[N]) {
    if (kHalf - fraction < window) return nullptr;
    d = whole + (fraction > kHalf ? 1 : 0);
  } else {
    // One digit too many, K one too low: the last digit and the fraction
    // decide, against 5 rather than one half.
    ++X;
    const std::uint64_t rest = whole / 10;
    const std::uint64_t last = whole - rest * 10;
    const bool near = last == 4   ? fraction != 0 && 0 - fraction < window
                      : last == 5 ? fraction == 0 && window != 0
                                  : false;
    if (near) return nullptr;
    d = rest + (last >= 5 ? 1 : 0);
  }
  if (d == kPow10[N]) {  // 9.99...5 and above carry into the next power of ten
    d = kPow10[N - 1];
    ++X;
  }
  assert(d >= kPow10[N - 1] && d < kPow10[N]);

  // The digits, 17 of them with the zeros after d's.
  const DigitText digits = digit_text(d * kPow10[17 - N]);

  // The sign is stored whatever it is, and kept by the count.
  *first = '-';
  char* out = first + (bits >> 63);
  // %g's rule: fixed from 10^-4 to below 10^N.
  if (X >= 0 && X < N) return put_fixed(out, digits, X);
  if (X < 0 && X >= -4) return put_fraction(out, digits, X);
  return put_scientific(out, digits, X, wide_exponent);
}

// What write_digits gives up on, exactly; zeros at once.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a value, then how it is written
[[gnu::noinline]] char* format_exactly(double v, int digits, int exponent_digits, char* first) {
  if (v == 0) {
    char* out = first;
    if (std::signbit(v)) *out++ = '-';
    *out = '0';
    return out + 1;
  }
  const std::to_chars_result r =
      std::to_chars(first, first + kDigitsRoom, v, std::chars_format::general, digits);
  assert(r.ec == std::errc{});
  return pad_exponent(first, r.ptr, exponent_digits);
}

// The shortest text (Schubfach, R. Giulietti, "The Schubfach way to render doubles").
//
// v = c 2^q lies in the interval of the reals that read back as v, whose ends
// are the halfway points to its neighbours. Scaled by 4 10^-k, k about
// floor(log10 v), v and the two ends are rounded to odd (their floor, its last
// bit set where a fraction was cut off): from those three integers the
// algorithm picks the decimal of the fewest digits in the interval, of these
// the nearest to v, exactly. Each scaling is one 64 x 128-bit product with
// 10^-k rounded up to 128 bits (below); where that product's fraction is too
// small to tell a true fraction from the rounding's, the value is left to
// to_chars.

// floor(log10 (3/4 2^q)), for the powers of two, whose lower neighbour is nearer.
constexpr int floor_log10_three_quarters_pow2(int q) {
  return (q * 1262611 - 524031) >> 22;
}

// floor(log2 10^e), for -400 <= e <= 400.
constexpr int floor_log2_pow10(int e) {
  return (e * 1741647) >> 19;
}

// The powers the shortest text scales by: 10^-k for every k of a double's.
constexpr int kUpMin = -292, kUpMax = 324;
static_assert(pow10_wide::kMin <= kUpMin && kUpMax <= pow10_wide::kMax);

// pow10_wide's entries are exact for 0 <= e <= 55, where 5^e < 2^128: those
// the table holds as they are, checked here against 5^e.
constexpr bool exact_entry(int e) {
  return e >= 0 && e <= 55;
}

constexpr bool exact_entries_are_exact() {
  std::uint64_t high = 0, low = 1;  // 5^e
  for (int e = 0; e <= 55; ++e) {
    std::uint64_t h = high, l = low;
    int shift = 0;
    while (h >> 63 == 0) {
      h = h << 1 | l >> 63;
      l <<= 1;
      ++shift;
    }
    const auto i = static_cast<std::size_t>(e - pow10_wide::kMin);
    if (pow10_wide::kHigh[i] != h || pow10_wide::kLow[i] != l ||
        pow10_wide::kExponent[i] != e - shift)
      return false;
    const std::uint64_t four = low << 2;
    const std::uint64_t sum = four + low;
    high = high * 5 + (low >> 62) + (sum < low ? 1 : 0);
    low = sum;
  }
  return true;
}
static_assert(exact_entries_are_exact());

// 10^e rounded up to 128 bits, 2^127 <= g < 2^128: the rounded-down entry, one
// more where it is not exact.
struct UpTable {
  Wide g[kUpMax - kUpMin + 1];
  bool consistent;  // each g with the exponent the scaling takes, none past 128 bits
};

constexpr UpTable make_up_table() {
  UpTable t{};
  t.consistent = true;
  for (int e = kUpMin; e <= kUpMax; ++e) {
    const auto i = static_cast<std::size_t>(e - pow10_wide::kMin);
    Wide& g = t.g[e - kUpMin];
    g = {pow10_wide::kHigh[i], pow10_wide::kLow[i]};
    // 10^e = g 2^(floor(log2 10^e) - 127), which the scaling's shift takes.
    if (pow10_wide::kExponent[i] != floor_log2_pow10(e) - 127) t.consistent = false;
    if (!exact_entry(e) && ++g.low == 0 && ++g.high == 0) t.consistent = false;
  }
  return t;
}
constexpr UpTable kUp = make_up_table();
static_assert(kUp.consistent);

// The pieces of the shortest text that tests break on purpose, to show that
// their cases catch each.
using Flaw = ShortestFlaw;

// A product of three words, the lowest first.
struct Product {
  std::uint64_t w0, w1, w2;
};

Product times(const Wide& g, std::uint64_t cp) {
  const Wide x = multiply(g.low, cp);
  const Wide y = multiply(g.high, cp);
  const std::uint64_t w1 = y.low + x.high;
  return {x.low, w1, y.high + (w1 < x.high ? 1 : 0)};
}

// How far a product with a power of exact_entry's range says what the true
// one is, below.
enum class Power : unsigned char {
  exact,     // 10^e held exactly
  integral,  // 10^e, -27 <= e <= -1, rounded up
  rounded,   // any other 10^e, rounded up
};

constexpr Power power_kind(int e) {
  return exact_entry(e) ? Power::exact : e >= -27 && e < 0 ? Power::integral : Power::rounded;
}

// p 2^-127 rounded to odd into `out`, p = cp g, g the power 10^-k rounded up
// and cp the scaled 4 v 2^h or an end's; false where that cannot be told.
//
// p is at most cp < 2^58 units of 2^-127 above the true product: where p's
// fraction is 2^-63 or more, the true one is not 0, and its floor is p's.
// Else (p's fraction below 2^-63): with an exact power, p is the true product;
// for 1 <= k <= 27 the true product is an integer over 5^k (the value is
// above 2^k), its fraction 0 or at least 5^-27 > 2^-63 + 2^-69, so 0: the
// floor is p's, exact. Any other k is left to to_chars.
bool round_to_odd(const Product& p, Power power, std::uint64_t& out) {
  const std::uint64_t below = p.w1 << 1;  // the fraction's bits but its last 64
  const std::uint64_t last = power == Power::exact ? p.w0 : 0;
  out = (p.w2 << 1 | p.w1 >> 63) | ((below | last) != 0 ? 1 : 0);
  return below != 0 || power != Power::rounded;
}

// The digits of x < 10^17, from 1 to 17.
int decimal_length(std::uint64_t x) {
  const int t = (64 - std::countl_zero(x | 1)) * 1233 >> 12;
  return t + (x >= kPow10[t] ? 1 : 0);
}

struct Decimal {
  std::uint64_t digits;  // at most 17 of them
  int exponent;          // of the last
  int length;            // of digits
};

// v's shortest decimal, v finite and not zero nor an integer below 2^53 (bits
// without the sign); false where to_chars must decide.
[[gnu::always_inline]] inline bool shortest_decimal(std::uint64_t bits, Flaw flaw, Decimal& d) {
  constexpr std::uint64_t kHidden = std::uint64_t{1} << 52;
  const std::uint64_t fraction = bits & (kHidden - 1);
  const auto biased = static_cast<int>(bits >> 52);
  std::uint64_t c;
  int q;
  if (biased != 0) {
    c = fraction | kHidden;
    q = biased - 1075;
  } else {
    c = fraction;
    q = -1074;
  }
  // The ends are included where c is even, as strtod reads a halfway text to
  // the even one.
  const bool even = c % 2 == 0 && flaw != Flaw::exclusive_ends;
  const bool closer = fraction == 0 && biased > 1 && flaw != Flaw::symmetric_ends;
  const std::uint64_t cb = 4 * c;
  const int k = closer ? floor_log10_three_quarters_pow2(q) : floor_log10_pow2(q);
  const int h = q + floor_log2_pow10(-k);
  assert(h >= 0 && h <= 3 && -k >= kUpMin && -k <= kUpMax);
  Wide g = kUp.g[-k - kUpMin];
  Power power = power_kind(-k);
  if (flaw == Flaw::integral_as_exact && power == Power::integral) power = Power::exact;
  if (flaw == Flaw::table_rounded_down) {
    const auto i = static_cast<std::size_t>(-k - pow10_wide::kMin);
    g = {pow10_wide::kHigh[i], pow10_wide::kLow[i]};
    power = Power::exact;
  }
  std::uint64_t vbl, vb, vbr;
  if (!round_to_odd(times(g, (cb - (closer ? 1 : 2)) << h), power, vbl) ||
      !round_to_odd(times(g, cb << h), power, vb) ||
      !round_to_odd(times(g, (cb + 2) << h), power, vbr))
    return false;
  const std::uint64_t lower = vbl + (even ? 0 : 1), upper = vbr - (even ? 0 : 1);

  // One digit fewer where exactly one of the two decimals around v has it
  // in the interval; else of the two around v at this length, the one in
  // it, or where both are, the nearer (the even one at a tie). Chosen
  // without branches: which it is varies from value to value.
  const std::uint64_t s = vb / 4, sp = s / 10;
  const auto at_least = [](std::uint64_t a, std::uint64_t b) -> std::uint64_t {
    return a >= b ? 1 : 0;
  };
  const std::uint64_t up_in = at_least(40 * sp, lower), wp_in = at_least(upper, 40 * sp + 40);
  const std::uint64_t shorter = at_least(s, 10) & (up_in ^ wp_in);
  const std::uint64_t u_in = at_least(4 * s, lower), w_in = at_least(upper, 4 * s + 4);
  const std::uint64_t middle = 4 * s + 2;
  const std::uint64_t nearer_up = at_least(vb, middle + 1) | (at_least(vb, middle) & s & 1);
  const std::uint64_t up = nearer_up ^ ((u_in ^ w_in) & (w_in ^ nearer_up));
  const std::uint64_t longer = s + up;
  d.digits = longer ^ ((longer ^ (sp + wp_in)) & (0 - shorter));
  d.exponent = k + static_cast<int>(shorter);
  // A normal v 10^-k is at least 2^52 and below 10 2^53: 15 to 17 digits.
  d.length = biased > 1 ? 15 + (d.digits >= kPow10[15] ? 1 : 0) + (d.digits >= kPow10[16] ? 1 : 0)
                        : decimal_length(d.digits);
  assert(d.length == decimal_length(d.digits));
  return true;
}

// The integers below 2^53, v normal and not zero (bits without the sign):
// their own digits; false for any other v.
[[gnu::always_inline]] inline bool small_integer(std::uint64_t bits, Decimal& d) {
  const int q = static_cast<int>(bits >> 52) - 1075;
  if (q > 0 || q <= -53) return false;
  const std::uint64_t c = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
  const std::uint64_t f = c >> -q;
  if (f << -q != c) return false;
  d = {f, 0, decimal_length(f)};
  return true;
}

// v's shortest decimal where it has 16 or 17 digits, as most values do, told
// from the one product of format_digits' scaling; false where it may have
// fewer (or an end or a tie must be decided exactly), for shortest_decimal.
//
// y = v 10^(16-X) as write_digits scales it, X = floor(log10 v) or one below:
// the decimals of 16 digits or fewer about v are the multiples of 10 units of
// y (of 100 where X is one too low), those of 15 or fewer the multiples of
// 100 (1000), and the interval that reads back as v is y's, plus or minus at
// most half v's spacing, hw = g 2^-(shift+65) units with g the 128-bit power.
// Where y is farther than hw from every multiple of the 16-digit grid, the
// shortest decimals have 17 digits and the nearest of them is y rounded, which
// is in the interval (hw is above one half of the 17th digit's unit). Where it
// is farther from the 15-digit grid only, the two neighbours of y on the
// 16-digit grid are inside or outside by more than the errors, and the nearer
// one inside is the text (v's lower end, nearer for a power of two, is left
// to shortest_decimal). y is below the true value by less than 2^-56, and the
// top word of g makes hw less than 2^-31 low: each test is made in units of
// 2^-32 with a margin of 4.
[[gnu::always_inline]] inline bool sixteen_or_seventeen_digits(std::uint64_t bits, Decimal& d) {
  if (bits >> 52 == 0) return false;
  const Scaled y = scale(bits, 17);
  const std::uint64_t whole = y.whole, fraction = y.fraction;
  // hw 2^32 from g's top word, shift - 31 from 25 to 86: past 63 hw would be
  // below one unit, which it never is.
  const auto hw_shift = static_cast<unsigned>(y.shift - 31);
  if (hw_shift > 63) return false;
  const std::uint64_t hw = pow10_wide::kHigh[y.i] >> hw_shift;
  const bool one_low = whole >= kPow10[17];
  const int X = y.X + (one_low ? 1 : 0);
  const std::uint64_t cut = fraction >> 32;
  // y's distance above the 16-digit grid's multiple below it, below 100 2^32.
  const std::uint64_t grid = one_low ? 100 : 10;
  const std::uint64_t below = (one_low ? whole % 100 : whole % 10) << 32 | cut;
  const std::uint64_t above = (grid << 32) - below;
  constexpr std::uint64_t kMargin = 4;
  if (std::min(below, above) > hw + kMargin) {
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
    std::uint64_t digits;
    if (!one_low) {
      if (kHalf - fraction < kDigitsWindow) return false;
      digits = whole + (fraction > kHalf ? 1 : 0);
    } else {
      const std::uint64_t rest = whole / 10;
      const std::uint64_t last = whole - rest * 10;
      if ((last == 4 && fraction != 0 && 0 - fraction < kDigitsWindow) ||
          (last == 5 && fraction == 0))
        return false;
      digits = rest + (last >= 5 ? 1 : 0);
    }
    assert(digits >= kPow10[16] && digits < kPow10[17] && digits % 10 != 0);
    d = {digits, X - 16, 17};
    return true;
  }
  if ((bits & ((std::uint64_t{1} << 52) - 1)) == 0) return false;
  const std::uint64_t below15 = (one_low ? whole % 1000 : whole % 100) << 32 | cut;
  if (std::min(below15, (grid * 10 << 32) - below15) <= hw + kMargin) return false;
  const auto clear = [&](std::uint64_t r) { return r + kMargin < hw || r > hw + kMargin; };
  if (!clear(below) || !clear(above)) return false;
  // One of the two is inside, as the nearer is within hw + kMargin.
  const bool below_in = below + kMargin < hw, above_in = above + kMargin < hw;
  if (below_in && above_in && below + kMargin >= above && above + kMargin >= below) return false;
  const bool up = above_in && (!below_in || above < below);
  const std::uint64_t digits = (one_low ? whole / 100 : whole / 10) + (up ? 1 : 0);
  assert(digits >= kPow10[15] && digits < kPow10[16] && digits % 10 != 0);
  d = {digits, X - 15, 16};
  return true;
}

// The integer m 2^s < 10^22, m < 2^53, in decimal; the longer fixed texts of
// to_chars are the value's exact digits, not the shortest ones and zeros.
char* put_integer(std::uint64_t m, int s, char* out) {
  const std::uint64_t a = m / kPow10[8], b = (m % kPow10[8]) << s;
  const std::uint64_t middle = (a << s) + b / kPow10[8];  // m 2^s / 10^8, below 10^14
  const auto last8 = static_cast<std::uint32_t>(b % kPow10[8]);
  const std::uint64_t top = middle / kPow10[8];
  std::uint64_t w1, w2;
  sixteen_digits(static_cast<std::uint32_t>(middle % kPow10[8]), last8, w1, w2);
  if (top != 0) out = std::to_chars(out, out + 6, top).ptr;
  store_word(out, w1 + kZeros);
  store_word(out + 8, w2 + kZeros);
  return out + 16;
}

// Writes v as to_chars(first, last, v) does, the exponent of at least three
// digits where wide_exponent; null where to_chars must.
[[gnu::always_inline]] inline char* write_shortest(double v, bool wide_exponent, Flaw flaw,
                                                   char* first) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
  if (magnitude >= std::uint64_t{0x7ff} << 52) return nullptr;
  *first = '-';
  char* out = first + (bits >> 63);
  if (magnitude == 0) {
    *out = '0';
    return out + 1;
  }
  Decimal d;
  if (!small_integer(magnitude, d) &&
      (flaw != Flaw::none || !sixteen_or_seventeen_digits(magnitude, d)) &&
      !shortest_decimal(magnitude, flaw, d))
    return nullptr;
  const int length = d.length;
  const int X = d.exponent + length - 1;
  // The digits, 17 of them with zeros after.
  const DigitText digits = digit_text(d.digits * kPow10[17 - length]);
  const int n = digits.n;

  // Fixed where it is no longer than scientific (with a two-digit exponent),
  // as to_chars chooses: 0.001 but 1e-04, 1.2e-05 but 0.00012, 10000 but
  // 1e+05, up to 22 digits for 17 significant ones.
  const int fixed_below = n > 1 || flaw == Flaw::longer_fixed_below ? -4 : -3;
  const int fixed_above = n + (n > 1 ? 4 : 3) + (flaw == Flaw::longer_fixed_above ? 1 : 0);
  if (X >= fixed_below && X <= fixed_above) {
    if (X < 0) return put_fraction(out, digits, X);
    const auto biased = static_cast<int>(magnitude >> 52);
    if (X >= n - 1 && biased >= 1075)  // 2^53 and above
      return put_integer((magnitude & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52,
                         biased - 1075, out);
    // Below 2^53 the value is an integer wherever its digits end before the
    // point: the zeros after them are its own.
    return put_fixed(out, digits, X);
  }
  return put_scientific(out, digits, X, wide_exponent);
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a value, then how it is written
[[gnu::noinline]] char* format_shortest_exactly(double v, int exponent_digits, char* first) {
  const std::to_chars_result r = std::to_chars(first, first + kDigitsRoom, v);
  assert(r.ec == std::errc{});
  return pad_exponent(first, r.ptr, exponent_digits);
}

}  // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a value, then how it is written
char* format_digits_or_null(double v, int digits, int exponent_digits, std::uint64_t window,
                            char* first) {
  assert(digits >= 1 && digits <= 17);
  return exponent_digits <= 3 ? write_digits(v, digits, exponent_digits > 2, window, first)
                              : nullptr;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a value, then how it is written
char* format_digits(double v, int digits, int exponent_digits, char* first) {
  char* const last = format_digits_or_null(v, digits, exponent_digits, kDigitsWindow, first);
  return last != nullptr ? last : format_exactly(v, digits, exponent_digits, first);
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a value, then how it is written
char* format_shortest(double v, int exponent_digits, char* first) {
  char* const last =
      exponent_digits <= 3 ? write_shortest(v, exponent_digits > 2, Flaw::none, first) : nullptr;
  return last != nullptr ? last : format_shortest_exactly(v, exponent_digits, first);
}

char* format_shortest_flawed(double v, ShortestFlaw flaw, char* first) {
  char* const last = write_shortest(v, false, flaw, first);
  return last != nullptr ? last : format_shortest_exactly(v, 2, first);
}

}  // namespace sweep::format
