#pragma once

#include <cstddef>
#include <span>

namespace sweep::format {

// The longest line format_line writes with exponent_digits of at most
// kMaxLineExponentDigits (every host's streams write two or three): a sign,
// six digits and a point, "e-", the exponent, a line break, as in
// "-1.23457e-308\n". A double's exponent has three digits at most.
inline constexpr int kMaxLineExponentDigits = 3;
inline constexpr std::size_t kMaxLine = 1 + 6 + 1 + 2 + kMaxLineExponentDigits + 1;

// The room format_general6 and format_line need at first: what they write,
// and the scratch bytes they may leave past the returned end. It holds the
// longest line.
inline constexpr std::size_t kMaxFormatted = 32;
static_assert(kMaxLine <= kMaxFormatted);

// Writes v as the streams' default floating-point format does (printf's %.6g:
// 2.5, 0.75, 123457, 1e+06, 1e-05, -0) and returns the end of what it wrote.
// first must have kMaxFormatted bytes of room. Independent of the locale.
char* format_general6(double v, char* first);

// Pads the exponent of a number in [first, last), as format_general6 wrote it, to
// at least `digits` digits ("1e+06" becomes "1e+006" for 3) and returns the new
// end. There must be room for the zeros after last.
char* pad_exponent(char* first, char* last, int digits);

// A listed value's line: v as format_general6 writes it, its exponent padded to
// at least exponent_digits digits, then a line break; returns the end of the
// line. first must have kMaxFormatted bytes of room; exponent_digits <=
// kMaxLineExponentDigits.
char* format_line(double v, int exponent_digits, char* first);

// a, then `between`, then b's line, each as format_line writes it; returns
// the end of the line. first must have room for two lines of kMaxLine bytes
// and kMaxFormatted bytes more.
char* format_pair(double a, double b, char between, int exponent_digits, char* first);

// The lines of the values that lie strictly between x1 and xn, from the last
// value to the first, each as format_line writes it; returns the end of the
// last line. first must have room for values.size() lines of kMaxLine bytes
// and kMaxFormatted bytes more; exponent_digits <= kMaxLineExponentDigits.
char* format_lines(std::span<const double> values, double x1, double xn, int exponent_digits,
                   char* first);

// The two ways format_lines writes the same lines: two values at a time in
// SSE2 registers, which both hosts have, and blocks of values four at a time
// in AVX2 registers, where the processor has them. format_lines takes the
// second where it can; tests take each.
enum class LinesPath : unsigned char { sse2, avx2 };

// Whether this processor runs path.
bool runs(LinesPath path);

// format_lines by path, which the processor must run.
char* format_lines_by(LinesPath path, std::span<const double> values, double x1, double xn,
                      int exponent_digits, char* first);

}  // namespace sweep::format
