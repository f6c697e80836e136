/*
 * Gathers text and numbers in one fixed buffer that goes to the sink when the next piece may not
 * fit; the last bytes leave only by a final flush().
 */
#include "console/writer.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace sweep::console {

char* format_general6(double v, char* first) {
  return std::to_chars(first, first + kMaxFormatted, v, std::chars_format::general, 6).ptr;
}

char* pad_exponent(char* first, char* last, int digits) {
  char* const e = std::find(first, last, 'e');
  // Fixed notation, inf and nan have no 'e' and stay as they are.
  if (e == last) return last;
  char* const exponent = e + 2;  // past the sign, which is always written
  const std::ptrdiff_t pad = digits - (last - exponent);
  if (pad <= 0) return last;
  std::memmove(exponent + pad, exponent, static_cast<std::size_t>(last - exponent));
  std::memset(exponent, '0', static_cast<std::size_t>(pad));
  return last + pad;
}

void Writer::put(std::string_view bytes) {
  if (bytes.size() > buffer_.size() - used_) {
    flush();
    if (bytes.size() > buffer_.size()) {
      ok_ = ok_ && sink_.write(bytes);
      return;
    }
  }
  std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void Writer::put(double v) {
  // The longest six-digit result, such as -1.23457e-308, takes 13 bytes; the rest is room for
  // exponent zeros.
  if (buffer_.size() - used_ < kMaxFormatted) flush();
  char* const first = buffer_.data() + used_;
  char* last = format_general6(v, first);
  if (exponent_digits_ > 2) last = pad_exponent(first, last, exponent_digits_);
  used_ = static_cast<std::size_t>(last - buffer_.data());
}

bool Writer::flush() {
  if (used_ > 0) {
    ok_ = ok_ && sink_.write({buffer_.data(), used_});
    // Emptied even after a failed write, so later puts still find room.
    used_ = 0;
  }
  return ok_;
}

}  // namespace sweep::console
