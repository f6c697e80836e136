#include "format/digits.hpp"

#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>

#include "format/general6.hpp"
#include "format/pow10_wide.hpp"

namespace sweep::format {

namespace {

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

// floor(b log10 2), for -1650 <= b <= 1650: there 78913 / 2^18 is close enough
// to log10 2 that the product never crosses an integer.
constexpr int floor_log10_pow2(int b) {
  return (b * 78913) >> 18;
}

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

// The eight digits of n < 10^8 as values 0 to 9 in the bytes of a word, the
// first in the lowest: n split in halves of four digits, each in two of two,
// each in two digits, lane by lane (x 10486 / 2^20 is x / 100 below 43699, x
// 103 / 2^10 is x / 10 below 179).
std::uint64_t eight_digits(std::uint32_t n) {
  const std::uint64_t halves = n / 10000 | std::uint64_t{n % 10000} << 32;
  const std::uint64_t hundreds = (halves * 10486 >> 20) & 0x0000007f0000007fu;
  const std::uint64_t pairs = (halves - hundreds * 100) << 16 | hundreds;
  const std::uint64_t tens = (pairs * 103 >> 10) & 0x000f000f000f000fu;
  return (pairs - tens * 10) << 8 | tens;
}

// The digits that stay of a word of eight digits: up to its last nonzero byte.
int kept(std::uint64_t digits) {
  return (63 - std::countl_zero(digits)) / 8 + 1;
}

void store_word(char* out, std::uint64_t word) {
  std::memcpy(out, &word, sizeof word);
}

constexpr std::uint64_t kZeros = 0x3030303030303030u;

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
char* write_digits(double v, int N, bool wide_exponent, std::uint64_t window, char* first) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const int biased = static_cast<int>(bits >> 52 & 0x7ff);
  if (biased == 0 || biased == 0x7ff) return nullptr;
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
  int X = floor_log10_pow2(biased - 1023);
  const auto i = static_cast<std::size_t>(N - 1 - X - pow10_wide::kMin);
  const Wide product = multiply(m, pow10_wide::kHigh[i]);
  const std::uint64_t below = multiply(m, pow10_wide::kLow[i]).high;
  const std::uint64_t low = product.low + below;
  const std::uint64_t high = product.high + (low < below ? 1 : 0);
  // y = (high 2^64 + low) 2^-shift, 56 <= shift <= 117.
  const int shift = 1075 - biased - pow10_wide::kExponent[i] - 64;
  assert(shift >= 56 && shift <= 117);
  std::uint64_t whole, fraction;
  if (shift >= 64) {
    whole = high >> (shift - 64);
    fraction = shift == 64 ? low : high << (128 - shift) | low >> (shift - 64);
  } else {
    whole = high << (64 - shift) | low >> shift;
    fraction = low << (64 - shift);
  }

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

  // The digits, 17 of them with the zeros after d's: the first, then two
  // words of eight.
  const std::uint64_t z = d * kPow10[17 - N];
  const std::uint64_t lead = z / kPow10[16];
  const std::uint64_t rest = z - lead * kPow10[16];
  const auto upper = static_cast<std::uint32_t>(rest / kPow10[8]);
  const std::uint64_t w1 = eight_digits(upper);
  const std::uint64_t w2 = eight_digits(static_cast<std::uint32_t>(rest - upper * kPow10[8]));
  const int n = w2 != 0 ? 9 + kept(w2) : w1 != 0 ? 1 + kept(w1) : 1;
  const char first_digit = static_cast<char>('0' + lead);
  const std::uint64_t a1 = w1 + kZeros, a2 = w2 + kZeros;

  // The sign is stored whatever it is, and kept by the count.
  *first = '-';
  char* out = first + (bits >> 63);
  if (X >= 0 && X < N) {
    // The whole digits, then the point and the rest: the digits after the
    // first whole - 1 of the two words.
    const int whole_digits = X + 1;
    out[0] = first_digit;
    store_word(out + 1, a1);
    store_word(out + 9, a2);
    if (n <= whole_digits) return out + whole_digits;
    out[whole_digits] = '.';
    const auto b = static_cast<unsigned>(8 * X);
    std::uint64_t lo = a1, hi = a2;
    if (b >= 64) {
      lo = a2 >> (b - 64);
    } else if (b != 0) {
      lo = a1 >> b | a2 << (64 - b);
      hi = a2 >> b;
    }
    store_word(out + whole_digits + 1, lo);
    store_word(out + whole_digits + 9, hi);
    return out + n + 1;
  }
  if (X < 0 && X >= -4) {
    // "0." and -X-1 zeros: the digits go over the rest of the zeros.
    store_word(out, 0x3030303030302e30u);  // "0.000000"
    out += 1 - X;
    out[0] = first_digit;
    store_word(out + 1, a1);
    store_word(out + 9, a2);
    return out + n;
  }
  // The first digit, the point and the rest; no point when no digit follows.
  out[0] = first_digit;
  out[1] = '.';
  store_word(out + 2, a1);
  store_word(out + 10, a2);
  out += n > 1 ? n + 1 : 1;
  const auto x = static_cast<std::uint32_t>(X < 0 ? -X : X);
  const bool three = x >= 100 || wide_exponent;
  out[0] = 'e';
  out[1] = X < 0 ? '-' : '+';
  out[2] = static_cast<char>('0' + x / 100);  // scratch unless three
  out[2 + (three ? 1 : 0)] = static_cast<char>('0' + x % 100 / 10);
  out[3 + (three ? 1 : 0)] = static_cast<char>('0' + x % 10);
  return out + (three ? 5 : 4);
}

// What write_digits gives up on, exactly; zeros at once.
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

}  // namespace sweep::format
