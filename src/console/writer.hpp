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

// A buffered writer over an Output. Nothing allocates; a failed write is
// remembered, and everything after it is dropped.
class Writer {
 public:
  explicit Writer(Output& sink) : sink_(sink) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void put(std::string_view bytes);
  void put(double v);

  // Hands the buffer to the Output; true while no write has failed.
  bool flush();
  bool ok() const { return ok_; }

 private:
  Output& sink_;
  std::size_t used_ = 0;
  bool ok_ = true;
  std::array<char, 1 << 16> buffer_;
};

}  // namespace sweep::console
