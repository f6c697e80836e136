#include "format/windows1251.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace sweep::format {

namespace {

// The characters of 0x80-0xBF; 0x98 stands for none. 0xC0-0xFF are А-я in order,
// U+0410-U+044F; 0x00-0x7F are ASCII.
constexpr std::array<char16_t, 64> kUpper{
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8
};

// The Windows-1251 byte of a character, or '?' where it has none.
char windows1251_of(char32_t c) {
  if (c < 0x80) return static_cast<char>(c);
  if (c >= 0x0410 && c <= 0x044F) return static_cast<char>(c - 0x0410 + 0xC0);
  for (std::size_t i = 0; i < kUpper.size(); ++i)
    if (kUpper[i] != 0 && kUpper[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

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
    out += taken == length ? windows1251_of(c) : '?';
    i += taken;
  }
  return out;
}

}  // namespace sweep::format
