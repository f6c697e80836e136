#pragma once

#include <cstddef>
#include <cstdint>

namespace sweep::format {

// The room format_digits needs at first: what it writes (a sign, 17 digits and
// a point, "e-" and three exponent digits) and the scratch bytes it may leave
// past the returned end.
inline constexpr std::size_t kDigitsRoom = 40;

// Writes v as printf's %.Ng does in the C locale, N = digits (1 to 17), the
// exponent of at least exponent_digits digits (2 or 3): "1e+06", "0.0001",
// "-0", "inf", "-nan". Returns the end of what it wrote; first must have
// kDigitsRoom bytes of room.
char* format_digits(double v, int digits, int exponent_digits, char* first);

// How close to one half the scaled value's fraction, in units of 2^-64, may lie
// for the fast conversion to give up: twice the bound of its error.
inline constexpr std::uint64_t kDigitsWindow = std::uint64_t{1} << 10;

// format_digits' fast conversion with a window of the caller's, or null where
// it gives up (the window, zeros, subnormals, infinities, NaNs). With
// kDigitsWindow it is exact wherever it does not give up; with a narrower one
// it is not, which tests show their cases would catch.
char* format_digits_or_null(double v, int digits, int exponent_digits, std::uint64_t window,
                            char* first);

// Writes v as std::to_chars(first, last, v) does (the shortest text that reads
// back as v, fixed or scientific, whichever is shorter), the exponent of at
// least exponent_digits digits. Returns the end of what it wrote; first must
// have kDigitsRoom bytes of room.
char* format_shortest(double v, int exponent_digits, char* first);

// Pieces of format_shortest that tests break on purpose, to show that their
// cases catch each: the nearer lower end of a power of two taken as far as the
// upper; the interval's ends left out for even significands too; the powers of
// ten rounded down and taken as exact; the rounded-up powers of 10^-1 to
// 10^-27 taken as exact; fixed where it is one character longer, for large
// numbers and for small numbers of one digit.
enum class ShortestFlaw : unsigned char {
  none,
  symmetric_ends,
  exclusive_ends,
  integral_as_exact,
  table_rounded_down,
  longer_fixed_above,
  longer_fixed_below
};

// format_shortest with one of its pieces broken, two exponent digits, and
// without its shortcut for 17-digit decimals: every value but the small
// integers goes the way of the broken pieces.
char* format_shortest_flawed(double v, ShortestFlaw flaw, char* first);

}  // namespace sweep::format
