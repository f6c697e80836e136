#include "format/lines.hpp"

#include <cassert>
#include <charconv>
#include <cstring>

#include "format/general6.hpp"

namespace sweep::format {

namespace {

// A number: a sign, 17 digits and a point, "e-", an exponent of three digits.
constexpr std::size_t kMaxNumber = 1 + 17 + 1 + 2 + 3;
// An index: a node's, below 2^31.
constexpr std::size_t kMaxIndex = 10;

// v in f's digits, its exponent padded; first has kMaxFormatted bytes of room.
char* put_number(double v, const LineFormat& f, char* first) {
  if (f.digits == 6) return pad_exponent(first, format_general6(v, first), f.exponent_digits);
  char* const end = first + kMaxFormatted;
  const std::to_chars_result r =
      f.digits == kShortest ? std::to_chars(first, end, v)
                            : std::to_chars(first, end, v, std::chars_format::general, f.digits);
  assert(r.ec == std::errc{});
  return pad_exponent(first, r.ptr, f.exponent_digits);
}

}  // namespace

std::size_t max_line(const LineFormat& f) {
  if (f.general6()) return kMaxLine;
  const std::size_t number = f.digits == 6 ? kMaxLine - 1 : kMaxNumber;
  return f.table ? kMaxIndex + 1 + number + 1 + number + 1 : number + 1;
}

std::size_t line_room(const LineFormat& f) {
  return max_line(f) + kMaxFormatted;
}

char* format_line(double v, std::size_t i, const LineFormat& f, char* first) {
  assert(f.digits == kShortest || (f.digits >= 1 && f.digits <= 17));
  assert(f.exponent_digits <= kMaxLineExponentDigits);
  if (f.table) {
    first = std::to_chars(first, first + kMaxIndex, i).ptr;
    *first++ = '\t';
    first = put_number(f.x1 + static_cast<double>(i) * f.h, f, first);
    *first++ = '\t';
  }
  first = put_number(v, f, first);
  *first++ = '\n';
  return first;
}

char* format_lines(std::span<const double> values, std::size_t node, Order order,
                   const solver::Selection& take, const LineFormat& f, char* first) {
  if (f.general6() && order == Order::descending && !take.all)
    return format_lines(values, take.x1, take.xn, f.exponent_digits, first);
  const std::size_t n = values.size();
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t j = order == Order::ascending ? k : n - 1 - k;
    if (take(values[j])) first = format_line(values[j], node + j, f, first);
  }
  return first;
}

}  // namespace sweep::format
