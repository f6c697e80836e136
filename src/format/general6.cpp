#include "format/general6.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "format/general6_block.hpp"
#include "format/log10.hpp"
#include "format/pow10_wide.hpp"
#include "solver/listing.hpp"

namespace sweep::format {

namespace {

// Both hosts are x86 (x86-64, and 32-bit with SSE2 for its doubles): the digits
// are made in SSE2 registers, and text is put together in a 64-bit word, its
// first byte the word's lowest, and stored whole.
#ifndef __SSE2__
#error "the digits are made with SSE2"
#endif
static_assert(std::endian::native == std::endian::little, "the first byte is the word's lowest");

// The scaling below takes the doubles from 2^(kLeastBiased - 1023) ~ 1.5e-303
// up. X, the decimal exponent or one below it, is then at least kLeastX; the
// largest double has 308.
constexpr int kLeastBiased = 17;
constexpr int kLeastX = floor_log10_pow2(kLeastBiased - 1023);
constexpr int kMostX = 308;
static_assert(kLeastX == -303 && floor_log10_pow2(1023) + 1 == kMostX);

// 10^(5-X) for kLeastX <= X <= kMostX, as doubles: the high 64 bits of the
// 128-bit mantissas of pow10_wide.hpp (the 64-bit mantissas rounded down) cut
// to 53 bits, so rounded down, by less than 2^-52 of the
// power (exact for 5-X <= 22). X next to X+1: the two scalings that may leave
// six digits.
constexpr std::array<double, kMostX - kLeastX + 1> kScales = [] {
  static_assert(5 - kMostX >= pow10_wide::kMin && 5 - kLeastX <= pow10_wide::kMax);
  std::array<double, kMostX - kLeastX + 1> scales{};
  for (int X = kLeastX; X <= kMostX; ++X) {
    const auto i = static_cast<std::size_t>(5 - X - pow10_wide::kMin);
    // kHigh 2^(kExponent + 64), kHigh's top bit the double's implicit one.
    const auto biased = static_cast<std::uint64_t>(pow10_wide::kExponent[i] + 64 + 63 + 1023);
    const std::uint64_t fraction = pow10_wide::kHigh[i] >> 11 & ((std::uint64_t{1} << 52) - 1);
    scales[static_cast<std::size_t>(X - kLeastX)] = std::bit_cast<double>(biased << 52 | fraction);
  }
  return scales;
}();

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void put_pair(char* out, std::uint32_t n) {
  std::memcpy(out, kDigitPairs + std::size_t{2} * n, 2);
}

// Stores all eight bytes of word at out, whichever of them the text needs.
void store_word(char* out, std::uint64_t word) {
  std::memcpy(out, &word, sizeof word);
}

// The six digits of floor(u), 10^5 <= u < 10^6 at least 2^-29 from any
// integer, as values 0 to 9 in bytes 0 to 5 of a word, the first digit in the
// lowest, bytes 6 and 7 zero.
//
// Digit j is Q(5-j) - 10 Q(6-j) for the prefixes Q(k) = floor(u 10^-k), Q(6) = 0.
// u 10^-k in doubles is within 10^(6-k) 2^-51 of the true quotient, closer
// than its distance from an integer (at least 2^-29 10^-k), so truncated it is
// Q(k). In SSE2 registers rather than general ones, which the rest of the
// formatting keeps busy.
std::uint64_t six_digits(double u) {
  const __m128d uu = _mm_set1_pd(u);
  const __m128i q54 = _mm_cvttpd_epi32(_mm_mul_pd(uu, _mm_setr_pd(1e-5, 1e-4)));
  const __m128i q32 = _mm_cvttpd_epi32(_mm_mul_pd(uu, _mm_setr_pd(1e-3, 1e-2)));
  const __m128i low = _mm_cvttpd_epi32(_mm_mul_pd(uu, _mm_setr_pd(1e-1, 1)));  // Q1 Q0 0 0
  const __m128i high = _mm_unpacklo_epi64(q54, q32);                           // Q5 Q4 Q3 Q2
  // The prefixes one digit shorter, lane by lane: 0 Q5 Q4 Q3 and Q2 Q1 Q0 0.
  const __m128i high_before = _mm_slli_si128(high, 4);
  const __m128i low_before = _mm_or_si128(_mm_slli_si128(low, 4), _mm_srli_si128(high, 12));
  const auto less_ten_times = [](__m128i q, __m128i before) {
    return _mm_sub_epi32(q, _mm_add_epi32(_mm_slli_epi32(before, 3), _mm_slli_epi32(before, 1)));
  };
  // Digits 0 to 5, then -10 Q0 and 0, which packing to unsigned bytes makes 0.
  const __m128i digits = _mm_packus_epi16(
      _mm_packs_epi32(less_ten_times(high, high_before), less_ten_times(low, low_before)),
      _mm_setzero_si128());
  std::uint64_t word;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&word), digits);
  return word;
}

// The six digits of floor(u) for both lanes of u, 10^5 <= u < 10^6 at least
// 2^-29 from any integer, as six_digits makes them, in the low and the high word.
//
// Each floor(u) is h 1000 + l, h = Q(3) as six_digits has it, l < 1000 its
// rest. h and l are split in 16-bit lanes: 16 x times 41, 410 and 4096, the
// product's high half, is floor(x / 100), floor(x / 10) and x for every x < 1000.
__m128i six_digits_of_two(__m128d u) {
  const __m128i h = _mm_cvttpd_epi32(_mm_mul_pd(u, _mm_set1_pd(1e-3)));
  const __m128i n = _mm_cvttpd_epi32(u);
  // l in the low 16 bits of each n's lane, as it is modulo 2^16.
  const __m128i l = _mm_sub_epi16(n, _mm_mullo_epi16(h, _mm_set1_epi32(1000)));
  // 16 h, 16 l of a in the first 32 bits, of b in the third.
  const __m128i hl = _mm_slli_epi16(_mm_unpacklo_epi16(h, l), 4);
  // The prefixes of h and of l, x/100, x/10 and x, then two zeros; each digit
  // is its prefix less ten times the one before, none before h's or l's first.
  const __m128i k = _mm_setr_epi16(41, 410, 4096, 41, 410, 4096, 0, 0);
  const __m128i ten = _mm_setr_epi16(10, 10, 10, 0, 10, 10, 10, 10);
  const auto digits = [&](__m128i hhhl) {
    const __m128i q = _mm_mulhi_epu16(_mm_shufflehi_epi16(hhhl, _MM_SHUFFLE(1, 1, 1, 1)), k);
    return _mm_sub_epi16(q, _mm_mullo_epi16(_mm_slli_si128(q, 2), ten));
  };
  // Lanes h h h l, then l l: the last two lanes' digits are 0 and -10 l / 10,
  // which packing to unsigned bytes makes 0.
  const __m128i a =
      _mm_shufflelo_epi16(_mm_shuffle_epi32(hl, _MM_SHUFFLE(0, 0, 0, 0)), _MM_SHUFFLE(1, 0, 0, 0));
  const __m128i b =
      _mm_shufflelo_epi16(_mm_shuffle_epi32(hl, _MM_SHUFFLE(2, 2, 2, 2)), _MM_SHUFFLE(1, 0, 0, 0));
  return _mm_packus_epi16(digits(a), digits(b));
}

// Writes d 10^(X-5), d the six digits of the word `digits` (values 0 to 9 in
// bytes 0 to 5, the first not 0, bytes 6 and 7 zero), as %.6g does: fixed
// notation for -4 <= X < 6, scientific otherwise, trailing zeros dropped, the
// exponent of at least three digits if wide_exponent, else of two.
// May leave scratch bytes after the returned end, within kMaxFormatted.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the value is d 10^(X-5)
[[gnu::always_inline]] inline char* write_decimal(char* out, std::uint64_t digits, int X,
                                                  bool wide_exponent) {
  // The digits that stay: up to the last nonzero byte.
  const int n = (63 - std::countl_zero(digits | 1)) / 8 + 1;
  const std::uint64_t ascii = digits + 0x303030303030u;
  if (X >= 0 && X < 6) {
    // The whole digits, then the point and the rest over the digits after them;
    // the length leaves the point out when no digit follows it.
    const int whole = X + 1;
    store_word(out, ascii);
    store_word(out + whole, (ascii >> 8 * whole) << 8 | '.');
    return out + (n > whole ? n + 1 : whole);
  }
  if (X < 0 && X >= -4) {
    // "0." and -X-1 zeros: the digits go over the rest of the zeros.
    store_word(out, 0x3030303030302e30u);  // "0.000000"
    out += 1 - X;
    store_word(out, ascii);
    return out + n;
  }
  // The first digit, the point and the rest; no point when no digit follows.
  store_word(out, ascii);
  store_word(out + 1, (ascii & ~std::uint64_t{0xff}) | '.');
  out += n > 1 ? n + 1 : 1;
  const auto x = static_cast<std::uint32_t>(X < 0 ? -X : X);
  const bool three = x >= 100 || wide_exponent;
  out[0] = 'e';
  out[1] = X < 0 ? '-' : '+';
  out[2] = static_cast<char>('0' + x / 100);  // scratch unless three
  put_pair(out + 2 + (three ? 1 : 0), x % 100);
  return out + (three ? 5 : 4);
}

// Whether a double of this biased exponent is one the scaling takes: normal,
// finite and from 2^(kLeastBiased-1023) up.
bool scaled_range(int biased) {
  return static_cast<unsigned>(biased - kLeastBiased) <= 0x7feu - kLeastBiased;
}

// Writes v as format_general6 does, or returns null where the exact conversion
// must decide: for zeros, subnormals, the normal numbers below
// 2^(kLeastBiased-1023), infinities, NaNs and near ties.
//
// The six digits are |v| 10^(5-X) rounded, for X the decimal exponent, scaled
// in doubles. The power is below 10^(5-X) by less than 2^-52 of it and the
// product rounds once (by an ulp at most, whatever the rounding mode), so the
// scaled value y < 10^6 is within 10^6 2^-51 < 2^-31 of the true one: which way
// to round is decided unless y's fraction lies within 2^-28 of one half. Then
// u = y + 0.5 lies at least 2^-29 from any integer, and floor(u) is y rounded.
[[gnu::always_inline]] inline char* write_general6(double v, char* first, bool wide_exponent) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const int biased = static_cast<int>(bits >> 52 & 0x7ff);
  if (!scaled_range(biased)) return nullptr;

  // X or one below: the next power's scaling when this one leaves seven
  // digits. The rounded down power may take X one too high for |v| just below
  // 10^(X+1): then y is just below 10^5 and rounds up to 100000, as the true
  // value does.
  const double a = std::fabs(v);
  int X = floor_log10_pow2(biased - 1023);
  const double* const scales = &kScales[static_cast<std::size_t>(X - kLeastX)];
  double y = a * scales[0];
  if (y >= 1e6) {
    y = a * scales[1];
    ++X;
  }
  // 32 bits of y's fraction; one half within 16 of their units.
  const auto fraction = static_cast<std::uint32_t>(static_cast<std::int64_t>(y * 0x1p32));
  if (fraction - ((std::uint32_t{1} << 31) - 16) < 32) return nullptr;
  const double u = y + 0.5;
  std::uint64_t digits = 1;  // 999999.5 and above carry into the next power of ten
  if (u < 1e6)
    digits = six_digits(u);
  else
    ++X;
  // The sign is stored whatever it is, and kept by the count: no branch on it.
  *first = '-';
  return write_decimal(first + (bits >> 63), digits, X, wide_exponent);
}

// The lines of a and of b, as format_line writes them with at most three
// exponent digits (a's line break replaced by `between`), or null where write_general6 would give
// up on either, or either rounds up to 10^6. Both scaled and checked side by side, in the lanes of
// one register, as write_general6 does one.
//
// The fraction's 32 bits are rounded here (2^52 added), not truncated, so they
// may be a unit off write_general6's: the window about one half is a unit wider
// on each side.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the values in their order
[[gnu::always_inline]] inline char* write_two_lines(double a, double b, char* out,
                                                    bool wide_exponent, char between = '\n') {
  std::uint64_t bits_a, bits_b;
  std::memcpy(&bits_a, &a, sizeof bits_a);
  std::memcpy(&bits_b, &b, sizeof bits_b);
  const int biased_a = static_cast<int>(bits_a >> 52 & 0x7ff);
  const int biased_b = static_cast<int>(bits_b >> 52 & 0x7ff);
  if (!(scaled_range(biased_a) & scaled_range(biased_b))) return nullptr;

  int Xa = floor_log10_pow2(biased_a - 1023);
  int Xb = floor_log10_pow2(biased_b - 1023);
  const __m128d scales_a = _mm_loadu_pd(&kScales[static_cast<std::size_t>(Xa - kLeastX)]);
  const __m128d scales_b = _mm_loadu_pd(&kScales[static_cast<std::size_t>(Xb - kLeastX)]);
  const __m128d magnitudes = _mm_andnot_pd(_mm_set1_pd(-0.0), _mm_setr_pd(a, b));
  const __m128d y0 = _mm_mul_pd(magnitudes, _mm_unpacklo_pd(scales_a, scales_b));
  const __m128d y1 = _mm_mul_pd(magnitudes, _mm_unpackhi_pd(scales_a, scales_b));
  const __m128d seven = _mm_cmpge_pd(y0, _mm_set1_pd(1e6));
  const __m128d y = _mm_or_pd(_mm_and_pd(seven, y1), _mm_andnot_pd(seven, y0));
  const int next = _mm_movemask_pd(seven);
  Xa += next & 1;
  Xb += next >> 1;

  // y 2^32 < 2^52: its low 32 bits rounded, those of a then b in lanes 0 and 1.
  // Unsigned f - (2^31 - 17) < 34 is signed f + 17 < INT_MIN + 34.
  const __m128i fractions = _mm_shuffle_epi32(
      _mm_castpd_si128(_mm_add_pd(_mm_mul_pd(y, _mm_set1_pd(0x1p32)), _mm_set1_pd(0x1p52))),
      _MM_SHUFFLE(3, 1, 2, 0));
  const __m128i near_half =
      _mm_cmplt_epi32(_mm_add_epi32(fractions, _mm_set1_epi32(17)),
                      _mm_set1_epi32(std::numeric_limits<std::int32_t>::min() + 34));
  const __m128d u = _mm_add_pd(y, _mm_set1_pd(0.5));
  if (((_mm_movemask_ps(_mm_castsi128_ps(near_half)) & 3) |
       _mm_movemask_pd(_mm_cmpge_pd(u, _mm_set1_pd(1e6)))) != 0)
    return nullptr;

  std::uint64_t digits[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(digits), six_digits_of_two(u));
  *out = '-';
  out = write_decimal(out + (bits_a >> 63), digits[0], Xa, wide_exponent);
  *out++ = between;
  *out = '-';
  out = write_decimal(out + (bits_b >> 63), digits[1], Xb, wide_exponent);
  *out = '\n';
  return out + 1;
}

// What write_general6 gives up on, exactly; zeros at once.
[[gnu::noinline]] char* format_exactly(double v, char* first, int exponent_digits) {
  if (v == 0) {
    char* out = first;
    if (std::signbit(v)) *out++ = '-';
    *out = '0';
    return out + 1;
  }
  return pad_exponent(
      first, std::to_chars(first, first + kMaxFormatted, v, std::chars_format::general, 6).ptr,
      exponent_digits);
}

[[gnu::noinline]] char* format_line_exactly(double v, int exponent_digits, char* first) {
  char* const last = format_exactly(v, first, exponent_digits);
  *last = '\n';
  return last + 1;
}

// Two lines one after the other, where write_two_lines gives up.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the values in their order
[[gnu::noinline]] char* format_two_lines(double a, double b, int exponent_digits, char* first) {
  return format_line(b, exponent_digits, format_line(a, exponent_digits, first));
}

}  // namespace

char* format_general6(double v, char* first) {
  char* const last = write_general6(v, first, false);
  return last != nullptr ? last : format_exactly(v, first, 2);
}

char* pad_exponent(char* first, char* last, int digits) {
  char* const e = std::find(first, last, 'e');
  if (e == last) return last;
  char* const exponent = e + 2;  // past the sign, which is always written
  const std::ptrdiff_t pad = digits - (last - exponent);
  if (pad <= 0) return last;
  std::memmove(exponent + pad, exponent, static_cast<std::size_t>(last - exponent));
  std::memset(exponent, '0', static_cast<std::size_t>(pad));
  return last + pad;
}

// The streams write two exponent digits or three: both in one go, the rest and
// the exact conversion out of line, so that this keeps no register across a call.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a value, then how it is written
char* format_line(double v, int exponent_digits, char* first) {
  char* const last = exponent_digits <= 3 ? write_general6(v, first, exponent_digits > 2) : nullptr;
  if (last == nullptr) return format_line_exactly(v, exponent_digits, first);
  *last = '\n';
  return last + 1;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the values in their order
char* format_pair(double a, double b, char between, int exponent_digits, char* first) {
  char* const last =
      exponent_digits <= 3 ? write_two_lines(a, b, first, exponent_digits > 2, between) : nullptr;
  if (last != nullptr) return last;
  char* const middle = format_line(a, exponent_digits, first);
  middle[-1] = between;
  return format_line(b, exponent_digits, middle);
}

namespace {

// Two listed values at a time, the odd one last on its own.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the ends in their order, as everywhere
char* format_lines_in_pairs(std::span<const double> values, double x1, double xn,
                            int exponent_digits, char* first) {
  assert(exponent_digits <= kMaxLineExponentDigits);
  const double* const begin = values.data();
  const double* at = begin + values.size();
  const auto next_listed = [&](double& v) {
    while (at != begin) {
      v = *--at;
      if (solver::listed(v, x1, xn)) return true;
    }
    return false;
  };
  const bool wide_exponent = exponent_digits > 2;
  double a, b;
  while (next_listed(a)) {
    if (!next_listed(b)) return format_line(a, exponent_digits, first);
    char* const last = exponent_digits <= 3 ? write_two_lines(a, b, first, wide_exponent) : nullptr;
    first = last != nullptr ? last : format_two_lines(a, b, exponent_digits, first);
  }
  return first;
}

}  // namespace

bool runs(LinesPath path) {
  return path == LinesPath::sse2 || has_avx2();
}

namespace {

// The processor asked once, before main: a function's static would take a
// lock on the first call from each worker thread, which may fail for want of
// memory.
const LinesPath kLinesPath = runs(LinesPath::avx2) ? LinesPath::avx2 : LinesPath::sse2;

}  // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the ends in their order, as everywhere
char* format_lines_by(LinesPath path, std::span<const double> values, double x1, double xn,
                      int exponent_digits, char* first) {
  assert(runs(path));
  return path == LinesPath::avx2
             ? format_lines_in_blocks(values, x1, xn, exponent_digits, kBlockWindow, true, first)
             : format_lines_in_pairs(values, x1, xn, exponent_digits, first);
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the ends in their order, as everywhere
char* format_lines(std::span<const double> values, double x1, double xn, int exponent_digits,
                   char* first) {
  return format_lines_by(kLinesPath, values, x1, xn, exponent_digits, first);
}

}  // namespace sweep::format
