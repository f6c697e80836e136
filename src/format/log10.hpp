#pragma once

namespace sweep::format {

// floor(b log10 2), for -1650 <= b <= 1650: there 78913 / 2^18 is close enough
// to log10 2 that the product never crosses an integer. Doubles need -1074 to
// 1023: the decimal exponent of 2^b, or one below that of a double of binary
// exponent b.
constexpr int floor_log10_pow2(int b) {
  return (b * 78913) >> 18;
}

}  // namespace sweep::format
