#pragma once

#include <span>

namespace sweep::format {

// Whether this processor and its system run AVX2 code: the block formatter's
// condition. Asked of the processor once.
bool has_avx2();

// How close to one half a scaled value's fraction may lie for the block
// formatter to leave its rounding to the exact path: twice the bound of the
// scaling's error.
inline constexpr double kBlockWindow = 0x1p-30;

// format_lines (general6.hpp) in blocks of values four at a time in AVX2
// registers; only where has_avx2(). The same bytes with kBlockWindow and
// exact_near_half; a narrower window, or without the exact path for the
// scaled values within it, it is not exact, which tests show their cases catch.
char* format_lines_in_blocks(std::span<const double> values, double x1, double xn,
                             int exponent_digits, double window, bool exact_near_half, char* first);

}  // namespace sweep::format
