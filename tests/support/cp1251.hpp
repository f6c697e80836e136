#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <stdexcept>
#include <string>
#include <string_view>

namespace sweep::testing {

// UTF-8 text as Windows-1251 bytes, by the system's converter: an oracle
// independent of the program's own compile-time conversion.
#ifdef _WIN32
inline std::string cp1251(std::string_view utf8) {
  const int size = static_cast<int>(utf8.size());
  std::wstring wide(utf8.size(), L'\0');
  wide.resize(static_cast<std::size_t>(
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), size)));
  if (size > 0 && wide.empty()) throw std::runtime_error("not UTF-8");
  std::string out(wide.size(), '\0');
  BOOL lost = FALSE;
  out.resize(static_cast<std::size_t>(
      WideCharToMultiByte(1251, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                          out.data(), static_cast<int>(out.size()), nullptr, &lost)));
  if (lost) throw std::runtime_error("not convertible to CP1251");
  return out;
}
#else
inline std::string cp1251(std::string_view utf8) {
  const iconv_t cd = iconv_open("CP1251", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP1251 converter");
  std::string out(utf8.size(), '\0');
  char* src = const_cast<char*>(utf8.data());
  std::size_t left = utf8.size();
  char* dst = out.data();
  std::size_t room = out.size();
  const std::size_t r = iconv(cd, &src, &left, &dst, &room);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1)) throw std::runtime_error("not convertible to CP1251");
  out.resize(out.size() - room);
  return out;
}
#endif

// The texts of the dialogue as the user reads them.
inline constexpr std::string_view kPrompts[] = {
    "Введите число узлов: ",
    "Введите границы отрезка\n",
    "Введите коэффициенты для получения краевой функции A\n",
    "Введите угловой коэффициент и начальную ординату первой прямой аппроксимированной функции "
    "p(x)\n",
    "Введите угловой коэффициент и начальную ординату второй прямой аппроксимированной функции "
    "q(x)\n",
    "Введите угловой коэффициент и начальную ординату третьей прямой аппроксимированной функции "
    "f(x)\n",
};
inline constexpr std::string_view kHeader = "Значения y, удовлетворяющие условию: \n";
// The Linux build's own prompt at the pause, where a key can be pressed.
inline constexpr std::string_view kPause = "Для продолжения нажмите любую клавишу . . . ";

// How the messages name each value, in the order the dialogue reads them.
inline constexpr std::string_view kNames[] = {
    "число узлов",
    "левая граница отрезка",
    "правая граница отрезка",
    "первый коэффициент краевого значения A",
    "второй коэффициент краевого значения A",
    "угловой коэффициент прямой p(x)",
    "начальная ордината прямой p(x)",
    "угловой коэффициент прямой q(x)",
    "начальная ордината прямой q(x)",
    "угловой коэффициент прямой f(x)",
    "начальная ордината прямой f(x)",
};

// How a terminal asks for each value again, in the same order.
inline constexpr std::string_view kAgain[] = {
    "Введите ещё раз число узлов: ",
    "Введите ещё раз левую границу отрезка: ",
    "Введите ещё раз правую границу отрезка: ",
    "Введите ещё раз первый коэффициент краевого значения A: ",
    "Введите ещё раз второй коэффициент краевого значения A: ",
    "Введите ещё раз угловой коэффициент прямой p(x): ",
    "Введите ещё раз начальную ординату прямой p(x): ",
    "Введите ещё раз угловой коэффициент прямой q(x): ",
    "Введите ещё раз начальную ординату прямой q(x): ",
    "Введите ещё раз угловой коэффициент прямой f(x): ",
    "Введите ещё раз начальную ординату прямой f(x): ",
};

// How a terminal asks for the second value of a pair alone, after a second try
// broke off the line its prompt asked for; empty for the others.
inline constexpr std::string_view kThen[] = {
    "",
    "",
    "Введите правую границу отрезка: ",
    "",
    "Введите второй коэффициент краевого значения A: ",
    "",
    "Введите начальную ординату прямой p(x): ",
    "",
    "Введите начальную ординату прямой q(x): ",
    "",
    "Введите начальную ординату прямой f(x): ",
};

// After the message for a value typed wrong at a terminal, where more was on its line.
inline constexpr std::string_view kRestDropped = "; остаток строки пропущен";

// The prompts written before value k is read: prompt 1 for N, then one per pair.
constexpr std::size_t prompts_before(std::size_t k) {
  return k == 0 ? 1 : 1 + (k + 1) / 2;
}

// The first k prompts, as Windows-1251 bytes.
inline std::string prompts(std::size_t k) {
  std::string s;
  for (std::size_t i = 0; i < k; ++i)
    s += cp1251(kPrompts[i]);
  return s;
}

}  // namespace sweep::testing
