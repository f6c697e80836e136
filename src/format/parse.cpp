#include "format/parse.hpp"

#include <charconv>
#include <string>
#include <system_error>

namespace sweep::format {

namespace {

constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view skip_digits(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && is_digit(s[i]))
    ++i;
  return s.substr(i);
}

std::string_view skip_sign(std::string_view s) {
  return !s.empty() && (s[0] == '+' || s[0] == '-') ? s.substr(1) : s;
}

// [+-] (digits [. [digits]] | . digits) [(e|E) [+-] digits]
bool is_decimal(std::string_view s) {
  s = skip_sign(s);
  const std::size_t whole = s.size() - skip_digits(s).size();
  s.remove_prefix(whole);
  std::size_t fraction = 0;
  if (!s.empty() && s[0] == '.') {
    s.remove_prefix(1);
    fraction = s.size() - skip_digits(s).size();
    s.remove_prefix(fraction);
  }
  if (whole + fraction == 0) return false;
  if (!s.empty() && (s[0] == 'e' || s[0] == 'E')) {
    s = skip_sign(s.substr(1));
    const std::string_view rest = skip_digits(s);
    if (rest.size() == s.size()) return false;
    s = rest;
  }
  return s.empty();
}

// A decimal number with "," where "." belongs: "0,5", "-1,5e3".
bool is_comma_decimal(std::string_view s) {
  const std::size_t comma = s.find(',');
  if (comma == std::string_view::npos ||
      s.find_first_of(",.", comma + 1) != std::string_view::npos ||
      s.find('.') != std::string_view::npos)
    return false;
  std::string fixed(s);
  fixed[comma] = '.';
  return is_decimal(fixed);
}

// Whether a decimal token that no double can hold is too large (rather than too
// small): its leading digit stands at a positive power of ten.
bool is_too_large(std::string_view s) {
  s = skip_sign(s);
  long long lead = -1;  // power of ten of the leading non-zero digit
  long long place = static_cast<long long>(s.size() - skip_digits(s).size()) - 1;
  for (char c : s) {
    if (c == '.') continue;
    if (c == 'e' || c == 'E') break;
    if (c != '0') {
      lead = place;
      break;
    }
    --place;
  }
  long long exponent = 0;
  if (const std::size_t e = s.find_first_of("eE"); e != std::string_view::npos) {
    std::string_view digits = s.substr(e + 1);
    const bool negative = !digits.empty() && digits[0] == '-';
    for (char c : skip_sign(digits))
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (c - '0');
    if (negative) exponent = -exponent;
  }
  return lead + exponent > 0;
}

}  // namespace

NumberFault parse_count(std::string_view token, std::int32_t& value) {
  const std::string_view digits = skip_sign(token);
  if (digits.empty() || !skip_digits(digits).empty()) {
    return is_decimal(token) || is_comma_decimal(token) ? NumberFault::not_whole
                                                        : NumberFault::not_a_number;
  }
  const bool negative = token[0] == '-';
  const long long limit = negative ? 2147483648LL : 2147483647LL;
  long long magnitude = 0;
  for (char c : digits) {
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > limit) return NumberFault::out_of_range;
  }
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return NumberFault::none;
}

NumberFault parse_real(std::string_view token, double& value) {
  if (!is_decimal(token))
    return is_comma_decimal(token) ? NumberFault::decimal_comma : NumberFault::not_a_number;
  // from_chars takes "-" but not "+".
  const std::string_view s = token[0] == '+' ? token.substr(1) : token;
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec == std::errc::result_out_of_range) {
    if (is_too_large(s)) return NumberFault::out_of_range;
    v = s[0] == '-' ? -0.0 : 0.0;  // below half the least subnormal
  } else if (ec != std::errc() || end != s.data() + s.size()) {
    return NumberFault::not_a_number;
  }
  value = v;
  return NumberFault::none;
}

}  // namespace sweep::format
