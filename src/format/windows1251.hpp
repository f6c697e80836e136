#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace sweep::format {

namespace detail {

// The characters of 0x80-0xBF; 0x98 stands for none. 0xC0-0xFF are А-я in order,
// U+0410-U+044F; 0x00-0x7F are ASCII.
inline constexpr std::array<char16_t, 64> kUpper{
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8
};

}  // namespace detail

// What windows1251_byte gives for a character Windows-1251 has no form for.
inline constexpr int kNoByte = -1;

// The Windows-1251 byte of a character, 0-255, or kNoByte. Usable when compiling,
// so that the program's own texts are converted by this same table.
constexpr int windows1251_byte(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  if (c >= 0x0410 && c <= 0x044F) return static_cast<int>(c - 0x0410 + 0xC0);
  for (std::size_t i = 0; i < detail::kUpper.size(); ++i)
    if (detail::kUpper[i] != 0 && detail::kUpper[i] == c) return static_cast<int>(0x80 + i);
  return kNoByte;
}

// The UTF-8 form of a Windows-1251 byte, written at out (room for 3 bytes);
// returns its length. 0x98, which stands for no character, becomes "?".
constexpr std::size_t windows1251_to_utf8(unsigned char b, char* out) {
  char32_t c = b;
  if (b >= 0xC0)
    c = 0x0410 + (b - 0xC0);
  else if (b >= 0x80)
    c = detail::kUpper[b - 0x80] != 0 ? detail::kUpper[b - 0x80] : U'?';
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (c >> 12));
  out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (c & 0x3F));
  return 3;
}

// UTF-8 text as Windows-1251 bytes, for quoting what was typed. Each character
// that has a Windows-1251 form becomes that byte; every other character becomes
// one "?", never a lookalike ("１" is not "1") and never nothing (a combining
// accent or a zero-width space stays visible). So does each maximal part of an
// ill-formed sequence: a byte that begins none, a sequence cut short, an overlong
// form, a surrogate, a value beyond U+10FFFF.
std::string utf8_to_windows1251(std::string_view utf8);

// Whether a Windows-1251 byte, quoted on one line, shows as the character it
// stands for. Not so: the control characters (0x00-0x1F, 0x7F), which would act
// rather than show; 0x98, which stands for none; the soft hyphen 0xAD, which is
// invisible; the no-break space 0xA0, which would look like the space that ends
// a token. (The other invisible and combining characters have no Windows-1251
// form at all.)
constexpr bool shows_as_itself(unsigned char b) {
  return b >= 0x20 && b != 0x7F && b != 0x98 && b != 0xA0 && b != 0xAD;
}

}  // namespace sweep::format
