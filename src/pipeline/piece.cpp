#include "pipeline/piece.hpp"

#include <array>
#include <cassert>

#include "console/listing.hpp"
#include "format/general6.hpp"

namespace sweep::pipeline {

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the ends in their order, as everywhere
char* format_piece(std::span<const double> values, double x1, double xn, int exponent_digits,
                   char* text) {
  assert(exponent_digits <= format::kMaxLineExponentDigits);
  // The values listed, gathered a block at a time for format_lines.
  std::array<double, 64> block;
  std::size_t count = 0;
  for (std::size_t i = values.size(); i-- > 0;) {
    const double y = values[i];
    if (console::listed(y, x1, xn)) block[count++] = y;
    if (count == block.size() || (i == 0 && count > 0)) {
      text = format::format_lines({block.data(), count}, exponent_digits, text);
      count = 0;
    }
  }
  return text;
}

}  // namespace sweep::pipeline
