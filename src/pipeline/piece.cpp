#include "pipeline/piece.hpp"

#include <cassert>

#include "console/listing.hpp"
#include "format/general6.hpp"

namespace sweep::pipeline {

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the ends in their order, as everywhere
char* format_piece(std::span<const double> values, double x1, double xn, int exponent_digits,
                   char* text) {
  assert(exponent_digits <= format::kMaxLineExponentDigits);
  for (std::size_t i = values.size(); i-- > 0;)
    if (console::listed(values[i], x1, xn))
      text = format::format_line(values[i], exponent_digits, text);
  return text;
}

}  // namespace sweep::pipeline
