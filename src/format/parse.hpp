#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sweep::format {

// Why a token was not taken as the number asked for.
enum class NumberFault {
  none,
  not_a_number,   // no number of any kind
  decimal_comma,  // a decimal number written with "," for the point
  not_whole,      // a decimal number where a whole one is asked for
  out_of_range,   // beyond the type: a 32-bit count, or a double's largest magnitude
};

// Reads one token a piece at a time, of any length, in memory of a fixed size,
// and gives the number it is as parse_count and parse_real define it.
//
// It keeps the token's syntax state, its sign, its first kDigits significant
// digits, whether a non-zero digit came after them, the power of ten of its
// leading digit and its exponent (saturating far beyond any double). kDigits is
// more than the 768 significant digits of the longest decimal that lies halfway
// between two doubles, so the dropped digits only ever tell a value just above
// such a midpoint from the midpoint itself: the rounding stays exact.
class NumeralScanner {
 public:
  static constexpr std::size_t kDigits = 800;

  // On exit the scanner holds the empty token.
  void reset();

  // Takes piece as the next bytes of the token.
  void feed(std::string_view piece);

  // The token as N and as any other value; value is set only on NumberFault::none.
  NumberFault count(std::int32_t& value) const;
  NumberFault real(double& value) const;

 private:
  enum class State : unsigned char {
    start,
    sign,
    whole,        // digits
    point,        // digits and a point
    lone_point,   // a point before any digit
    fraction,     // digits after the point
    e,            // the exponent's letter
    e_sign,       // and its sign
    exponent,     // digits of the exponent
    not_numeral,  // nothing that follows can make a number of it
  };

  bool is_numeral() const;
  void take_digit(char c, bool whole_part);

  State state_ = State::start;
  bool negative_ = false;
  bool comma_ = false;  // "," stood where the point goes
  bool exponent_negative_ = false;
  bool dropped_ = false;       // a non-zero significant digit beyond kDigits
  std::size_t kept_ = 0;       // significant digits in digits_
  std::int64_t lead_ = 0;      // the value is 0.digits_ * 10^(lead_ + exponent)
  std::int64_t exponent_ = 0;  // its magnitude, saturated
  std::array<char, kDigits> digits_{};
};

// A whole number: an optional sign and decimal digits, within the signed 32-bit range.
NumberFault parse_count(std::string_view token, std::int32_t& value);

// A decimal number in the streams' classic syntax: an optional sign, digits with
// an optional ".", an optional exponent. "." is the only decimal point; no
// "inf", "nan" or hex. Any number of digits, read as the nearest double. A value
// too small for a double is rounded to the nearest one, down to zero; one too
// large for it is out of range. Independent of the locale.
NumberFault parse_real(std::string_view token, double& value);

}  // namespace sweep::format
