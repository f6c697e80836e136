#include "pipeline/piece.hpp"

#include <cassert>

#include "console/listing.hpp"
#include "format/general6.hpp"

namespace sweep::pipeline {

namespace {

struct Text {
  char* at;
  int exponent_digits;
  void put_line(double v) { at = format::format_line(v, exponent_digits, at); }
};

}  // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the ends in their order, as everywhere
char* format_piece(std::span<const double> values, double x1, double xn, int exponent_digits,
                   char* text) {
  assert(exponent_digits <= format::kMaxLineExponentDigits);
  Text lines{text, exponent_digits};
  console::Listing listing(lines, x1, xn);
  for (std::size_t i = values.size(); i-- > 0;)
    listing(values[i]);
  return lines.at;
}

}  // namespace sweep::pipeline
