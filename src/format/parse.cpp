#include "format/parse.hpp"

#include <charconv>
#include <system_error>

namespace sweep::format {

namespace {

constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Beyond this an exponent only says "very large": the power of ten of a token's
// leading digit cannot come near it, as no token has that many digits.
constexpr std::int64_t kExponentCap = 100'000'000'000'000'000;

// Powers of ten beyond which every numeral with a non-zero digit is too large for
// a double (at least 10^309), or rounds to zero (below 10^-400).
constexpr std::int64_t kAboveLargest = 309;
constexpr std::int64_t kBelowLeast = -400;

}  // namespace

void NumeralScanner::reset() {
  *this = NumeralScanner();
}

// Leading zeros are not significant: they move the point, and in the fraction
// the power of the leading digit, and cost no room.
void NumeralScanner::take_digit(char c, bool whole_part) {
  if (kept_ == 0 && c == '0') {
    if (!whole_part) --lead_;
    return;
  }
  if (whole_part) ++lead_;
  if (kept_ < kDigits)
    digits_[kept_++] = c;
  else if (c != '0')
    dropped_ = true;
}

// [+-] (digits [. [digits]] | . digits) [(e|E) [+-] digits], with "," taken for
// the point and remembered.
void NumeralScanner::feed(std::string_view piece) {
  for (const char c : piece) {
    const bool digit = is_digit(c);
    const bool sign = c == '+' || c == '-';
    const bool point = c == '.' || c == ',';
    const bool letter = c == 'e' || c == 'E';
    switch (state_) {
      case State::start:
        if (sign) {
          negative_ = c == '-';
          state_ = State::sign;
          continue;
        }
        [[fallthrough]];
      case State::sign:
        if (digit) {
          take_digit(c, true);
          state_ = State::whole;
        } else if (point) {
          comma_ = c == ',';
          state_ = State::lone_point;
        } else {
          state_ = State::not_numeral;
        }
        break;
      case State::whole:
        if (digit) {
          take_digit(c, true);
        } else if (point) {
          comma_ = c == ',';
          state_ = State::point;
        } else {
          state_ = letter ? State::e : State::not_numeral;
        }
        break;
      case State::point:
      case State::lone_point:
      case State::fraction:
        if (digit) {
          take_digit(c, false);
          state_ = State::fraction;
        } else {
          state_ = letter && state_ != State::lone_point ? State::e : State::not_numeral;
        }
        break;
      case State::e:
        if (sign) {
          exponent_negative_ = c == '-';
          state_ = State::e_sign;
          break;
        }
        [[fallthrough]];
      case State::e_sign:
      case State::exponent:
        if (digit) {
          if (exponent_ < kExponentCap) exponent_ = exponent_ * 10 + (c - '0');
          state_ = State::exponent;
        } else {
          state_ = State::not_numeral;
        }
        break;
      case State::not_numeral:
        return;  // the rest of the token cannot change that
    }
  }
}

bool NumeralScanner::is_numeral() const {
  return state_ == State::whole || state_ == State::point || state_ == State::fraction ||
         state_ == State::exponent;
}

NumberFault NumeralScanner::count(std::int32_t& value) const {
  if (state_ != State::whole || comma_)
    return is_numeral() ? NumberFault::not_whole : NumberFault::not_a_number;
  // A whole number's significant digits are all kept up to far beyond 32 bits.
  if (kept_ > 10) return NumberFault::out_of_range;
  const std::int64_t limit = negative_ ? 2147483648 : 2147483647;
  std::int64_t magnitude = 0;
  for (std::size_t i = 0; i < kept_; ++i)
    magnitude = magnitude * 10 + (digits_[i] - '0');
  if (magnitude > limit) return NumberFault::out_of_range;
  value = static_cast<std::int32_t>(negative_ ? -magnitude : magnitude);
  return NumberFault::none;
}

NumberFault NumeralScanner::real(double& value) const {
  if (!is_numeral()) return NumberFault::not_a_number;
  if (comma_) return NumberFault::decimal_comma;
  const double zero = negative_ ? -0.0 : 0.0;
  if (kept_ == 0) {  // all zeros, whatever the exponent
    value = zero;
    return NumberFault::none;
  }
  const std::int64_t power = lead_ + (exponent_negative_ ? -exponent_ : exponent_);
  if (power > kAboveLargest) return NumberFault::out_of_range;
  if (power < kBelowLeast) {
    value = zero;
    return NumberFault::none;
  }

  // The same value in few enough digits for from_chars: "-0.", the kept digits,
  // a 1 for the dropped ones, then the exponent.
  std::array<char, kDigits + 16> text;
  char* out = text.data();
  if (negative_) *out++ = '-';
  *out++ = '0';
  *out++ = '.';
  for (std::size_t i = 0; i < kept_; ++i)
    *out++ = digits_[i];
  if (dropped_) *out++ = '1';
  *out++ = 'e';
  char* const end = std::to_chars(out, text.data() + text.size(), power).ptr;
  double v = 0;
  const auto [stop, ec] = std::from_chars(text.data(), end, v);
  if (ec == std::errc::result_out_of_range) {
    if (power > 0) return NumberFault::out_of_range;  // at least 1: no underflow
    v = zero;                                         // below half the least subnormal
  } else if (ec != std::errc() || stop != end) {
    return NumberFault::not_a_number;  // not reached: the text is a plain decimal
  }
  value = v;
  return NumberFault::none;
}

NumberFault parse_count(std::string_view token, std::int32_t& value) {
  NumeralScanner s;
  s.feed(token);
  return s.count(value);
}

NumberFault parse_real(std::string_view token, double& value) {
  NumeralScanner s;
  s.feed(token);
  return s.real(value);
}

}  // namespace sweep::format
