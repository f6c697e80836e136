#pragma once

#include <span>

namespace sweep::pipeline {

// The listed lines of a piece of a segment's values into text, and the end of
// what it wrote: values from the last to the first (the order the chain
// computed them in), each that lies strictly between x1 and xn on a line of its
// own, as the program lists it. text has room for values.size() lines of
// format::kMaxLine bytes and format::kMaxFormatted bytes more;
// exponent_digits <= format::kMaxLineExponentDigits.
char* format_piece(std::span<const double> values, double x1, double xn, int exponent_digits,
                   char* text);

}  // namespace sweep::pipeline
