#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "console/io.hpp"

namespace sweep::console {

// Writes v as the streams' default floating-point format does (printf's %.6g:
// 2.5, 0.75, 123457, 1e+06, 1e-05, -0) and returns the end of what it wrote.
// first must have room for kMaxFormatted bytes, which it may use as scratch
// space past the returned end. Independent of the locale.
inline constexpr std::size_t kMaxFormatted = 32;
char* format_general6(double v, char* first);

// Pads the exponent of a number in [first, last), as format_general6 wrote it, to
// at least `digits` digits ("1e+06" becomes "1e+006" for 3) and returns the new
// end. There must be room for the zeros after last.
char* pad_exponent(char* first, char* last, int digits);

// A buffered writer over an Output. Nothing allocates; a failed write is
// remembered, and everything after it is dropped. Numbers in scientific notation
// get at least exponent_digits digits in their exponent, as the host's streams write them.
class Writer {
 public:
  explicit Writer(Output& sink, int exponent_digits = 2)
      : sink_(sink), exponent_digits_(exponent_digits) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void put(std::string_view bytes);
  void put(double v);

  // Hands the buffer to the Output; true while no write has failed.
  bool flush();
  bool ok() const { return ok_; }

 private:
  Output& sink_;
  int exponent_digits_;
  std::size_t used_ = 0;
  bool ok_ = true;
  std::array<char, 1 << 16> buffer_;
};

}  // namespace sweep::console
