#pragma once

#include <array>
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

// How far a long solve is, on a terminal: "Вычислено: 37 %".
inline constexpr Cp1251Text kProgress{u8"Вычислено: "};
inline constexpr std::string_view kPercent = " %";

// The messages: the program's name, then the value's role, then what is wrong.
inline constexpr std::string_view kProgram = "sweep: ";

// The role of each value, as the messages name it.
inline constexpr Cp1251Text kNameN{u8"число узлов"};
inline constexpr Cp1251Text kNameX1{u8"левая граница отрезка"};
inline constexpr Cp1251Text kNameXn{u8"правая граница отрезка"};
inline constexpr Cp1251Text kNameA1{u8"первый коэффициент краевой функции A"};
inline constexpr Cp1251Text kNameA2{u8"второй коэффициент краевой функции A"};
inline constexpr Cp1251Text kNameK1{u8"угловой коэффициент прямой p(x)"};
inline constexpr Cp1251Text kNameC1{u8"начальная ордината прямой p(x)"};
inline constexpr Cp1251Text kNameK2{u8"угловой коэффициент прямой q(x)"};
inline constexpr Cp1251Text kNameC2{u8"начальная ордината прямой q(x)"};
inline constexpr Cp1251Text kNameK3{u8"угловой коэффициент прямой f(x)"};
inline constexpr Cp1251Text kNameC3{u8"начальная ордината прямой f(x)"};
inline constexpr std::array<std::string_view, 11> kNames{
    kNameN,  kNameX1, kNameXn, kNameA1, kNameA2, kNameK1,
    kNameC1, kNameK2, kNameC2, kNameK3, kNameC3,
};

inline constexpr Cp1251Text kMissing{u8"ввод закончился, не введено значение: "};
inline constexpr Cp1251Text kUnreadable{u8"ошибка чтения ввода"};
inline constexpr Cp1251Text kOpenQuote{u8"«"};
inline constexpr Cp1251Text kCloseQuote{u8"» — "};
inline constexpr Cp1251Text kEllipsis{u8"…"};
inline constexpr Cp1251Text kNotANumber{u8"не число"};
inline constexpr Cp1251Text kDecimalComma{u8"не число; дробную часть отделяйте точкой: "};
inline constexpr Cp1251Text kNotWhole{
    u8"не целое число: нужны цифры без точки и показателя степени"};
inline constexpr Cp1251Text kCountRange{u8"должно быть от 1 до 2147483647"};
inline constexpr Cp1251Text kNoMemory{u8"не хватает памяти для таблиц узлов: нужно "};
inline constexpr Cp1251Text kMebibytes{u8" МиБ"};
inline constexpr Cp1251Text kOutOfMemory{u8"не хватает памяти"};
inline constexpr Cp1251Text kTooLarge{u8"по модулю больше наибольшего числа double, 1.79769e+308"};
inline constexpr Cp1251Text kOutputFailure{u8"ошибка записи в стандартный вывод"};

}  // namespace text
}  // namespace sweep::console
