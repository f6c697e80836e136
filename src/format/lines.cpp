#include "format/lines.hpp"

#include <cassert>
#include <charconv>
#include <cstring>

#include "format/digits.hpp"
#include "format/general6.hpp"

namespace sweep::format {

namespace {

// A number: a sign, 17 digits and a point, "e-", an exponent of three digits.
constexpr std::size_t kMaxNumber = 1 + 17 + 1 + 2 + 3;
// An index: a node's, below 2^31.
constexpr std::size_t kMaxIndex = 10;

// A number of a line starts at least kMaxNumber bytes before the line's end,
// which has kMaxFormatted bytes of room after it (line_room).
static_assert(kDigitsRoom <= kMaxNumber + kMaxFormatted);

// v in f's digits, its exponent padded, then `end` (the line's break or a
// tab); first has kMaxNumber + kMaxFormatted bytes of room.
char* put_number(double v, const LineFormat& f, char end, char* first) {
  char* last;
  if (f.digits == 6) {
    // The first form's line, its break replaced.
    last = format_line(v, f.exponent_digits, first) - 1;
  } else if (f.digits == kShortest) {
    last = format_shortest(v, f.exponent_digits, first);
  } else {
    last = format_digits(v, f.digits, f.exponent_digits, first);
  }
  *last = end;
  return last + 1;
}

// A node's index, below 10^kMaxIndex, then a tab.
char* put_index(std::size_t i, char* first) {
  char* const last = std::to_chars(first, first + kMaxIndex, i).ptr;
  *last = '\t';
  return last + 1;
}

// The index of a table's lines as text, counted up line by line: cheaper than
// converting each.
class IndexText {
 public:
  explicit IndexText(std::size_t i) {
    char digits[kMaxIndex];
    const std::to_chars_result r = std::to_chars(digits, digits + kMaxIndex, i);
    assert(r.ec == std::errc{});
    length_ = static_cast<int>(r.ptr - digits);
    std::memcpy(text_ + kEnd - length_, digits, static_cast<std::size_t>(length_));
  }

  // The index, then a tab; writes kWidth bytes, which the number after overwrites.
  char* put(char* out) const {
    std::memcpy(out, text_ + kEnd - length_, kWidth);
    out[length_] = '\t';
    return out + length_ + 1;
  }

  void next() {
    char* d = text_ + kEnd - 1;
    while (*d == '9')
      *d-- = '0';
    if (*d == '\0') ++length_;  // 9...9 carried into a new first digit
    *d = *d == '\0' ? '1' : static_cast<char>(*d + 1);
  }

 private:
  static constexpr int kEnd = 16;
  static constexpr std::size_t kWidth = 16;
  static_assert(kEnd > static_cast<int>(kMaxIndex) && kWidth > kMaxIndex);
  char text_[kEnd + kWidth] = {};  // the digits end at kEnd, zeros before
  int length_;
};

// A table's line after its index: abscissa and value.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a value, then its node, as everywhere
char* put_table_numbers(double v, std::size_t i, const LineFormat& f, char* first) {
  const double x = f.x1 + static_cast<double>(i) * f.h;
  // The abscissa and the value side by side, as the first form's lines.
  if (f.digits == 6) return format_pair(x, v, '\t', f.exponent_digits, first);
  return put_number(v, f, '\n', put_number(x, f, '\t', first));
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

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a value, then its node, as everywhere
char* format_line(double v, std::size_t i, const LineFormat& f, char* first) {
  assert(f.digits == kShortest || (f.digits >= 1 && f.digits <= 17));
  assert(f.exponent_digits <= kMaxLineExponentDigits);
  if (f.table) return put_table_numbers(v, i, f, put_index(i, first));
  return put_number(v, f, '\n', first);
}

char* format_lines(std::span<const double> values, std::size_t node, Order order,
                   const solver::Selection& take, const LineFormat& f, char* first) {
  if (f.general6() && order == Order::descending && !take.all)
    return format_lines(values, take.x1, take.xn, f.exponent_digits, first);
  const std::size_t n = values.size();
  if (f.table && order == Order::ascending) {
    IndexText index(node);
    for (std::size_t j = 0; j < n; ++j, index.next())
      if (take(values[j])) first = put_table_numbers(values[j], node + j, f, index.put(first));
    return first;
  }
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t j = order == Order::ascending ? k : n - 1 - k;
    if (take(values[j])) first = format_line(values[j], node + j, f, first);
  }
  return first;
}

}  // namespace sweep::format
