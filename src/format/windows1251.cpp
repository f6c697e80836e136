#include "format/windows1251.hpp"

#include <cstddef>

namespace sweep::format {

namespace {

constexpr bool is_continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

}  // namespace

std::string utf8_to_windows1251(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    // The length of the sequence the lead byte begins, and the range its second
    // byte must lie in (which rules out overlong forms, surrogates and values
    // beyond U+10FFFF); 0 for a byte that begins none.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    char32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      c = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      c = lead & 0x0Fu;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      c = lead & 0x07u;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    std::size_t taken = 1;
    while (taken < length && i + taken < utf8.size()) {
      const auto b = static_cast<unsigned char>(utf8[i + taken]);
      if (!is_continuation(b) || (taken == 1 && (b < low || b > high))) break;
      c = c << 6 | (b & 0x3Fu);
      ++taken;
    }
    const int byte = taken == length ? windows1251_byte(c) : kNoByte;
    out += byte == kNoByte ? '?' : static_cast<char>(byte);
    i += taken;
  }
  return out;
}

}  // namespace sweep::format
