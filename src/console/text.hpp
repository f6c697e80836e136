#pragma once

#include <cstddef>
#include <string_view>

namespace sweep::console {

// A console text held as Windows-1251 bytes. It is written in the source as a
// UTF-8 literal and converted when the program is compiled; a character outside
// Windows-1251's Cyrillic and punctuation makes the conversion, and so the build, fail.
template <std::size_t Size>
class Cp1251Text {
 public:
  consteval Cp1251Text(const char8_t (&utf8)[Size]) {  // NOLINT: implicit by design
    std::size_t i = 0;
    while (i + 1 < Size) {  // the last element is the terminating zero
      const auto lead = static_cast<unsigned char>(utf8[i]);
      char32_t c = 0;
      if (lead < 0x80) {
        c = lead;
        i += 1;
      } else if ((lead & 0xE0) == 0xC0) {
        c = (char32_t{lead} & 0x1F) << 6 | (char32_t{utf8[i + 1]} & 0x3F);
        i += 2;
      } else if ((lead & 0xF0) == 0xE0) {
        c = (char32_t{lead} & 0x0F) << 12 | (char32_t{utf8[i + 1]} & 0x3F) << 6 |
            (char32_t{utf8[i + 2]} & 0x3F);
        i += 3;
      } else {
        throw "not a Windows-1251 character";
      }
      bytes_[length_++] = static_cast<char>(encode(c));
    }
  }

  constexpr operator std::string_view() const { return {bytes_, length_}; }  // NOLINT
  constexpr std::string_view view() const { return {bytes_, length_}; }

 private:
  static consteval unsigned char encode(char32_t c) {
    if (c < 0x80) return static_cast<unsigned char>(c);
    if (c >= U'А' && c <= U'я') return static_cast<unsigned char>(c - U'А' + 0xC0);
    switch (c) {
      case U'Ё':
        return 0xA8;
      case U'ё':
        return 0xB8;
      case U'«':
        return 0xAB;
      case U'»':
        return 0xBB;
      case U'–':
        return 0x96;
      case U'—':
        return 0x97;
      case U'…':
        return 0x85;
      default:
        throw "not a Windows-1251 character";
    }
  }

  char bytes_[Size]{};
  std::size_t length_ = 0;
};

namespace text {

// The dialogue, in the order of the values it asks for.
inline constexpr Cp1251Text kAskNodes{u8"Введите число узлов: "};
inline constexpr Cp1251Text kAskBounds{u8"Введите границы отрезка\n"};
inline constexpr Cp1251Text kAskBoundary{
    u8"Введите коэффициенты для получения краевой функции A\n"};
inline constexpr Cp1251Text kAskP{
    u8"Введите угловой коэффициент и начальную ординату первой прямой аппроксимированной функции "
    u8"p(x)\n"};
inline constexpr Cp1251Text kAskQ{
    u8"Введите угловой коэффициент и начальную ординату второй прямой аппроксимированной функции "
    u8"q(x)\n"};
inline constexpr Cp1251Text kAskF{
    u8"Введите угловой коэффициент и начальную ординату третьей прямой аппроксимированной функции "
    u8"f(x)\n"};

inline constexpr Cp1251Text kHeader{u8"Значения y, удовлетворяющие условию: \n"};

// What the host's command processor writes for "pause" in a Russian setting.
inline constexpr Cp1251Text kPause{u8"Для продолжения нажмите любую клавишу . . . "};

}  // namespace text
}  // namespace sweep::console
