#pragma once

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

// A whole number: an optional sign and decimal digits, within the signed 32-bit range.
NumberFault parse_count(std::string_view token, std::int32_t& value);

// A decimal number in the streams' classic syntax: an optional sign, digits with
// an optional ".", an optional exponent. "." is the only decimal point; no
// "inf", "nan" or hex. A value too small for a double is rounded to the nearest
// one, down to zero; one too large for it is out of range. Independent of the locale.
NumberFault parse_real(std::string_view token, double& value);

}  // namespace sweep::format
