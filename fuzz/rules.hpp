#pragma once

// The input rules as the user is told them, written out afresh for the fuzz
// targets to hold the program's reader and parser against: tokens are split
// on white space after a UTF-8 byte-order mark at the very start; N is a sign
// and digits within 1 .. 2147483647; every other value is a decimal number in
// the classic syntax that the C library reads to a finite double. A token is
// taken whole, whatever its length.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace sweep::fuzz {

// A property that must hold for every input; a violation is a finding.
inline void check(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "violated: %s\n", property);
  std::abort();
}

inline bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// A token's place in the input: [begin, end).
struct Span {
  std::size_t begin, end;
};

// The white-space separated tokens of the input, a full byte-order mark at the start skipped.
inline std::vector<Span> split(std::string_view input) {
  std::vector<Span> tokens;
  std::size_t i = input.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  while (i < input.size()) {
    if (is_space(input[i])) {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    while (i < input.size() && !is_space(input[i]))
      ++i;
    tokens.push_back({begin, i});
  }
  return tokens;
}

// [+-] digits
inline bool is_whole(std::string_view t) {
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
  if (t.empty()) return false;
  for (char c : t)
    if (!is_digit(c)) return false;
  return true;
}

// [+-] (digits [. [digits]] | . digits) [(e|E) [+-] digits], walked as a state machine.
inline bool is_decimal(std::string_view t) {
  enum State { start, sign, whole, point_after_digits, lone_point, fraction, e, e_sign, exponent };
  State s = start;
  for (char c : t) {
    const bool digit = is_digit(c), sign_char = c == '+' || c == '-', dot = c == '.';
    const bool exp_char = c == 'e' || c == 'E';
    if (s == start && sign_char) {
      s = sign;
    } else if ((s == start || s == sign || s == whole) && digit) {
      s = whole;
    } else if ((s == start || s == sign) && dot) {
      s = lone_point;
    } else if (s == whole && dot) {
      s = point_after_digits;
    } else if ((s == point_after_digits || s == lone_point || s == fraction) && digit) {
      s = fraction;
    } else if ((s == whole || s == point_after_digits || s == fraction) && exp_char) {
      s = e;
    } else if (s == e && sign_char) {
      s = e_sign;
    } else if ((s == e || s == e_sign || s == exponent) && digit) {
      s = exponent;
    } else {
      return false;
    }
  }
  return s == whole || s == point_after_digits || s == fraction || s == exponent;
}

// A decimal number with one "," where the point belongs: "0,5".
inline bool is_comma_decimal(std::string_view t) {
  if (t.find('.') != std::string_view::npos) return false;
  const std::size_t comma = t.find(',');
  if (comma == std::string_view::npos || t.find(',', comma + 1) != std::string_view::npos)
    return false;
  std::string fixed(t);
  fixed[comma] = '.';
  return is_decimal(fixed);
}

// The value of a whole token; beyond 10^12 in magnitude it is given as ±10^12.
inline std::int64_t whole_value(std::string_view t) {
  const bool negative = t[0] == '-';
  if (t[0] == '+' || t[0] == '-') t.remove_prefix(1);
  while (t.size() > 1 && t[0] == '0')
    t.remove_prefix(1);
  const std::int64_t magnitude =
      t.size() > 12 ? 1'000'000'000'000 : std::strtoll(std::string(t).c_str(), nullptr, 10);
  return negative ? -magnitude : magnitude;
}

// The C library's reading of a decimal token (the program never changes the
// locale here, so "." is the point); an infinity where no double is that large.
inline double real_value(std::string_view t) {
  return std::strtod(std::string(t).c_str(), nullptr);
}

}  // namespace sweep::fuzz
