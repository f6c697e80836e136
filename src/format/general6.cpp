#include "format/general6.hpp"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "format/pow10_table.hpp"

namespace sweep::format {

namespace {

struct U128 {
  std::uint64_t hi, lo;
};

U128 multiply(std::uint64_t a, std::uint64_t b) {
#ifdef __SIZEOF_INT128__
  __extension__ using u128 = unsigned __int128;
  const u128 p = static_cast<u128>(a) * b;
  return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
  const std::uint64_t a_lo = a & 0xffffffffu, a_hi = a >> 32;
  const std::uint64_t b_lo = b & 0xffffffffu, b_hi = b >> 32;
  const std::uint64_t ll = a_lo * b_lo, lh = a_lo * b_hi, hl = a_hi * b_lo, hh = a_hi * b_hi;
  const std::uint64_t middle = (ll >> 32) + (lh & 0xffffffffu) + (hl & 0xffffffffu);
  return {hh + (lh >> 32) + (hl >> 32) + (middle >> 32), (middle << 32) | (ll & 0xffffffffu)};
#endif
}

// v 10^k for v = M 2^e, M in [2^63, 2^64), as the integer part and the first 64
// bits of the fraction, for k chosen so that the integer part is below 2^21. The
// power of ten is rounded down, so this is below the true value, by less than
// 2^64 2^-t <= 2^-42 (2^22 units of the fraction).
struct Scaled {
  std::uint64_t integer, fraction;
};

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): v = M 2^e, scaled by 10^k
Scaled scale(std::uint64_t M, int e, int k) {
  const auto i = static_cast<std::size_t>(k - pow10::kMin);
  const U128 p = multiply(M, pow10::kMantissa[i]);
  const int t = -(e + pow10::kExponent[i]);  // bits of p after the binary point
  assert(t >= 106 && t <= 111);
  return {p.hi >> (t - 64), (p.hi << (128 - t)) | (p.lo >> (t - 64))};
}

// floor(b log10 2), for -1650 <= b <= 1650: there 78913 / 2^18 is close enough
// to log10 2 that the product never crosses an integer. Doubles need -1074 to 1023.
int floor_log10_pow2(int b) {
  assert(b >= -1650 && b <= 1650);
  return (b * 78913) >> 18;
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void put_pair(char* out, std::uint32_t n) {
  std::memcpy(out, kDigitPairs + std::size_t{2} * n, 2);
}

// Writes D 10^(X-5), D the six significant digits, as %.6g does: fixed
// notation for -4 <= X < 6, scientific otherwise, trailing zeros dropped.
// May leave scratch bytes after the returned end, within kMaxFormatted.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the value is D 10^(X-5)
char* write_decimal(char* out, std::uint32_t D, int X) {
  char d[16] = {};
  put_pair(d, D / 10000);
  put_pair(d + 2, D / 100 % 100);
  put_pair(d + 4, D % 100);
  int n = 6;
  while (d[n - 1] == '0')
    --n;  // D >= 100000: stops at the first digit
  const auto count = [](int c) { return static_cast<std::size_t>(c); };

  if (X >= 0 && X < 6) {
    const int whole = X + 1;
    std::memcpy(out, d, 8);
    out += whole;
    if (n <= whole) return out;
    *out = '.';
    std::memcpy(out + 1, d + whole, 8);
    return out + 1 + (n - whole);
  }
  if (X < 0 && X >= -4) {
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): digits in a buffer, no string
    std::memcpy(out, "0.000000", 8);
    out += 1 - X;  // "0." and -X-1 zeros
    std::memcpy(out, d, 8);
    return out + n;
  }
  out[0] = d[0];
  out[1] = '.';
  std::memcpy(out + 2, d + 1, 8);
  out += n > 1 ? count(n) + 1 : 1;
  *out++ = 'e';
  *out++ = X < 0 ? '-' : '+';
  const auto x = static_cast<std::uint32_t>(X < 0 ? -X : X);
  if (x >= 100) *out++ = static_cast<char>('0' + x / 100);
  put_pair(out, x % 100);
  return out + 2;
}

char* format_exactly(double v, char* first) {
  return std::to_chars(first, first + kMaxFormatted, v, std::chars_format::general, 6).ptr;
}

}  // namespace

// The six digits come from v 10^(5-X) in 128-bit fixed point. It is decided
// which way to round unless the fraction lies within the error of one half; there
// (exact ties among them) and for subnormals, infinities and NaNs the exact
// conversion decides.
char* format_general6(double v, char* first) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const int biased = static_cast<int>(bits >> 52 & 0x7ff);
  const std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0 || biased == 0x7ff) {
    if (biased != 0 || mantissa != 0) return format_exactly(v, first);
    if (bits >> 63) *first++ = '-';
    *first = '0';
    return first + 1;
  }

  const std::uint64_t M = (mantissa | std::uint64_t{1} << 52) << 11;
  const int e = biased - 1075 - 11;
  int X = floor_log10_pow2(biased - 1023);  // X or one below the decimal exponent of v
  Scaled s = scale(M, e, 5 - X);
  if (s.integer >= 1000000) s = scale(M, e, 5 - ++X);

  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  constexpr std::uint64_t kMargin = std::uint64_t{1} << 23;
  if (s.fraction <= kHalf && s.fraction > kHalf - kMargin) return format_exactly(v, first);
  auto D = static_cast<std::uint32_t>(s.integer + (s.fraction > kHalf ? 1 : 0));
  if (D == 1000000) {  // 999999.5 and above carry into the next power of ten
    D = 100000;
    ++X;
  }
  char* out = first;
  if (bits >> 63) *out++ = '-';
  return write_decimal(out, D, X);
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

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a value, then how it is written
char* format_line(double v, int exponent_digits, char* first) {
  char* last = format_general6(v, first);
  if (exponent_digits > 2) last = pad_exponent(first, last, exponent_digits);
  *last = '\n';
  return last + 1;
}

}  // namespace sweep::format
