#include "pipeline/piece.hpp"

#include <cassert>

#include "format/general6.hpp"

namespace sweep::pipeline {

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the ends in their order, as everywhere
char* format_piece(std::span<const double> values, double x1, double xn, int exponent_digits,
                   char* text) {
  assert(exponent_digits <= format::kMaxLineExponentDigits);
  return format::format_lines(values, x1, xn, exponent_digits, text);
}

}  // namespace sweep::pipeline
