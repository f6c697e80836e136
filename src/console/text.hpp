#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "format/windows1251.hpp"

namespace sweep::console {

// A console text held as Windows-1251 bytes. It is written in the source as a
// UTF-8 literal and converted when the program is compiled; a character outside
// Windows-1251 makes the conversion, and so the build, fail.
template <std::size_t Size>
class Cp1251Text {
 public:
  // Implicit, so that a literal stands wherever a text is taken.
  consteval Cp1251Text(const char8_t (&utf8)[Size]) {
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
      bytes_[length_++] = encode(c);
    }
  }

  // Implicit, so that a text is written wherever bytes are.
  constexpr operator std::string_view() const { return {bytes_, length_}; }
  constexpr std::string_view view() const { return {bytes_, length_}; }

 private:
  // Through the one Windows-1251 table; a character with no form there stops the build.
  static consteval char encode(char32_t c) {
    const int byte = format::windows1251_byte(c);
    if (byte == format::kNoByte) throw "not a Windows-1251 character";
    return static_cast<char>(byte);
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
// A table's first line: the names of its columns, node index, abscissa, value.
inline constexpr std::string_view kTableColumns = "i\tx\ty\n";

// What the host's command processor writes for "pause" in a Russian setting.
inline constexpr Cp1251Text kPause{u8"Для продолжения нажмите любую клавишу . . . "};

// How far a long solve is, on a terminal: "Вычислено: 37 %".
inline constexpr Cp1251Text kProgress{u8"Вычислено: "};
inline constexpr std::string_view kPercent = " %";

// The messages: the program's name, then the value's role, then what is wrong.
inline constexpr std::string_view kProgram = "progonka: ";

// The role of each value, as the messages name it.
inline constexpr Cp1251Text kNameN{u8"число узлов"};
inline constexpr Cp1251Text kNameX1{u8"левая граница отрезка"};
inline constexpr Cp1251Text kNameXn{u8"правая граница отрезка"};
inline constexpr Cp1251Text kNameA1{u8"первый коэффициент краевого значения A"};
inline constexpr Cp1251Text kNameA2{u8"второй коэффициент краевого значения A"};
inline constexpr Cp1251Text kNameK1{u8"угловой коэффициент прямой p(x)"};
inline constexpr Cp1251Text kNameC1{u8"начальная ордината прямой p(x)"};
inline constexpr Cp1251Text kNameK2{u8"угловой коэффициент прямой q(x)"};
inline constexpr Cp1251Text kNameC2{u8"начальная ордината прямой q(x)"};
inline constexpr Cp1251Text kNameK3{u8"угловой коэффициент прямой f(x)"};
inline constexpr Cp1251Text kNameC3{u8"начальная ордината прямой f(x)"};

// At a terminal, a value typed wrong is asked for again by its name, in the
// accusative; the input stays on the prompt's line.
inline constexpr Cp1251Text kAgainN{u8"Введите ещё раз число узлов: "};
inline constexpr Cp1251Text kAgainX1{u8"Введите ещё раз левую границу отрезка: "};
inline constexpr Cp1251Text kAgainXn{u8"Введите ещё раз правую границу отрезка: "};
inline constexpr Cp1251Text kAgainA1{u8"Введите ещё раз первый коэффициент краевого значения A: "};
inline constexpr Cp1251Text kAgainA2{u8"Введите ещё раз второй коэффициент краевого значения A: "};
inline constexpr Cp1251Text kAgainK1{u8"Введите ещё раз угловой коэффициент прямой p(x): "};
inline constexpr Cp1251Text kAgainC1{u8"Введите ещё раз начальную ординату прямой p(x): "};
inline constexpr Cp1251Text kAgainK2{u8"Введите ещё раз угловой коэффициент прямой q(x): "};
inline constexpr Cp1251Text kAgainC2{u8"Введите ещё раз начальную ординату прямой q(x): "};
inline constexpr Cp1251Text kAgainK3{u8"Введите ещё раз угловой коэффициент прямой f(x): "};
inline constexpr Cp1251Text kAgainC3{u8"Введите ещё раз начальную ординату прямой f(x): "};

// At a terminal, after a second try broke off the line a prompt asked for, the
// second value of its pair is still owed: asked for by its name, as above.
inline constexpr Cp1251Text kThenXn{u8"Введите правую границу отрезка: "};
inline constexpr Cp1251Text kThenA2{u8"Введите второй коэффициент краевого значения A: "};
inline constexpr Cp1251Text kThenC1{u8"Введите начальную ординату прямой p(x): "};
inline constexpr Cp1251Text kThenC2{u8"Введите начальную ординату прямой q(x): "};
inline constexpr Cp1251Text kThenC3{u8"Введите начальную ординату прямой f(x): "};

inline constexpr Cp1251Text kMissing{u8"ввод закончился, не введено значение: "};
inline constexpr Cp1251Text kUnreadable{u8"ошибка чтения ввода"};
// The file operand: "progonka: не удалось открыть файл «задача.txt»: <the system's reason>",
// "progonka: число узлов: ошибка чтения файла «задача.txt»: <the system's reason>".
inline constexpr Cp1251Text kCannotOpen{u8"не удалось открыть файл «"};
inline constexpr Cp1251Text kUnreadableFile{u8"ошибка чтения файла «"};
inline constexpr Cp1251Text kFileQuoteEnd{u8"»"};
inline constexpr Cp1251Text kOpenQuote{u8"«"};
inline constexpr Cp1251Text kCloseQuote{u8"» — "};
inline constexpr Cp1251Text kEllipsis{u8"…"};
inline constexpr Cp1251Text kNotANumber{u8"не число"};
inline constexpr Cp1251Text kDecimalComma{u8"не число; дробную часть отделяйте точкой"};
inline constexpr Cp1251Text kNotWhole{
    u8"не целое число: нужны цифры без точки и показателя степени"};
inline constexpr Cp1251Text kCountRange{u8"должно быть от 1 до 2147483647"};
inline constexpr Cp1251Text kNoMemory{u8"не хватает памяти для контрольных точек обратного хода"};
inline constexpr Cp1251Text kRunNeeds{u8": запуску нужно "};
inline constexpr Cp1251Text kMebibytesOfAddressSpace{u8" МиБ адресного пространства"};
inline constexpr Cp1251Text kOutOfMemory{u8"не хватает памяти"};
// After the message for a value typed wrong at a terminal, where more was typed
// on its line: that was not taken.
inline constexpr Cp1251Text kRestDropped{u8"; остаток строки пропущен"};
inline constexpr Cp1251Text kTooLarge{u8"по модулю больше наибольшего числа double, 1.79769e+308"};
inline constexpr Cp1251Text kOutputFailure{u8"ошибка записи в стандартный вывод"};
// The picture: "progonka: не удалось записать рисунок в файл «y.svg»: <the system's reason>".
inline constexpr Cp1251Text kCannotWritePicture{u8"не удалось записать рисунок в файл «"};

// When the locale the environment names for the character set cannot be loaded:
// "progonka: не удалось загрузить локаль «ru_RU.CP1251»; тексты выводятся в UTF-8".
inline constexpr Cp1251Text kLocaleFallback{u8"не удалось загрузить локаль «"};
inline constexpr Cp1251Text kLocaleFallbackSet{u8"»; тексты выводятся в UTF-8"};

// The command line. A bad argument: "progonka: неизвестный параметр «--foo»; справка: progonka
// --help".
inline constexpr Cp1251Text kUnknownOption{u8"неизвестный параметр «"};
inline constexpr Cp1251Text kExtraOperand{u8"лишний аргумент «"};
inline constexpr Cp1251Text kSeeHelp{u8"»; справка: progonka --help"};
// An option's value at fault: "progonka: параметру «-d» нужно значение; справка: progonka
// --help", "progonka: неверное значение «18» параметра «--digits»: нужно число от 1 до 17 или
// exact; справка: progonka --help".
inline constexpr Cp1251Text kValueMissing{u8"параметру «"};
inline constexpr Cp1251Text kValueMissingEnd{u8"» нужно значение"};
inline constexpr Cp1251Text kBadValue{u8"неверное значение «"};
inline constexpr Cp1251Text kBadValueOf{u8"» параметра «"};
inline constexpr Cp1251Text kDigitsWanted{u8"»: нужно число от 1 до 17 или exact"};
inline constexpr Cp1251Text kPointToHelp{u8"; справка: progonka --help"};

// Before the version of the build: "progonka 1.0.0".
inline constexpr std::string_view kVersionOf = "progonka ";

// The picture's words, UTF-8 whatever the locale (the file says so): its title,
// its axes, the band of the values the listing keeps, the note on a symmetric
// logarithmic axis, and its caption: "N = 6; выведено значений: 2; не конечных
// (не нарисованы): 0". Plain literals: the compilers' execution character set
// is UTF-8.
inline constexpr std::string_view kPictureTitle{"Значения y в узлах сетки"};
inline constexpr std::string_view kPictureX{"x = x1 + i·h"};
inline constexpr std::string_view kPictureY{"y"};
inline constexpr std::string_view kPictureBand{"x1 < y < xn: выводимые значения"};
inline constexpr std::string_view kPictureSymlog{"симметричная логарифмическая шкала"};
inline constexpr std::string_view kPictureNodes{"N = "};
inline constexpr std::string_view kPictureListed{"; выведено значений: "};
inline constexpr std::string_view kPictureNonFinite{"; не конечных (не нарисованы): "};
static_assert(kPictureTitle.starts_with("\xD0\x97"), "the picture's words are UTF-8");

// The usage text of --help, in pieces, each line within 80 columns: the usage
// and -q, which differ by host; the options of the listing; the other options
// and the operand, which differ by host; what the program does and reads; what
// the host writes and where the manual is.
#ifdef _WIN32
inline constexpr Cp1251Text kHelpUsage{
    u8"Использование: progonka [-q] [-a] [-t] [-d N | --digits=N] [--plot=ФАЙЛ]\n"
    u8"                        [--] [ЗАДАЧА | -]\n"
    u8"               progonka -h | --help | /? | -V | --version\n"
    u8"\n"
    u8"  -q, --quiet       в стандартный вывод только ответ: без вопросов, заголовка\n"
    u8"                    и паузы; вопросы в окне консоли идут в поток ошибок\n"};
#else
inline constexpr Cp1251Text kHelpUsage{
    u8"Использование: progonka [-q] [-a] [-t] [-d N | --digits=N] [--plot=ФАЙЛ]\n"
    u8"                        [--] [ЗАДАЧА | -]\n"
    u8"               progonka -h | --help | -V | --version\n"
    u8"\n"
    u8"  -q, --quiet       в стандартный вывод только ответ: без вопросов, заголовка\n"
    u8"                    и паузы; вопросы на терминал идут в поток ошибок\n"};
#endif
inline constexpr Cp1251Text kHelpListing{
    u8"  -a, --all         все вычисленные значения, а не только лежащие между x1 и xn\n"
    u8"  -t, --table       таблица: строка с названиями столбцов i, x, y, затем номер\n"
    u8"                    узла, его абсцисса x1 + i*h и значение через табуляцию,\n"
    u8"                    по возрастанию номера\n"
    u8"  -d, --digits=N    N значащих цифр, от 1 до 17 (по умолчанию 6); exact —\n"
    u8"                    самая короткая запись, которая читается как то же число\n"
    u8"      --plot=ФАЙЛ   ещё и рисунок вычисленных значений в ФАЙЛ, в формате SVG\n"};
#ifdef _WIN32
inline constexpr Cp1251Text kHelpOthers{
    u8"  -h, --help, /?    показать эту справку и выйти\n"
    u8"  -V, --version     показать версию и выйти\n"
    u8"  --                конец параметров\n"
    u8"  ЗАДАЧА            файл с числами задачи; «-» — стандартный ввод; пауза\n"
    u8"                    в конце остаётся\n"};
#else
inline constexpr Cp1251Text kHelpOthers{
    u8"  -h, --help        показать эту справку и выйти\n"
    u8"  -V, --version     показать версию и выйти\n"
    u8"  --                конец параметров\n"
    u8"  ЗАДАЧА            файл с числами задачи, без паузы в конце; «-» —\n"
    u8"                    стандартный ввод\n"};
#endif
inline constexpr Cp1251Text kHelpBody{
    u8"\n"
    u8"Читает одиннадцать чисел из файла ЗАДАЧА или со стандартного ввода и решает\n"
    u8"методом прогонки, то есть алгоритмом Томаса для трёхдиагональной системы,\n"
    u8"составленные по ним разностные уравнения на отрезке [x1, xn], разделённом на\n"
    u8"N равных частей (узлы с номерами от 0 до N). Выводит по одному в строке те из\n"
    u8"вычисленных значений Y[N-1], ..., Y[3], которые сами лежат строго между x1 и xn\n"
    u8"(с -a — все): с концами отрезка сравнивается значение, а не абсцисса узла.\n"
    u8"Разностные уравнения у программы собственные, и решением дифференциального\n"
    u8"уравнения эти значения в общем случае не являются.\n"
    u8"\n"
    u8"Числа разделяются пробелами или переводами строк и вводятся в таком порядке:\n"
    u8"  N        число шагов сетки (вопрос называет его числом узлов),\n"
    u8"           целое от 1 до 2147483647\n"
    u8"  x1 xn    левая и правая границы отрезка\n"
    u8"  a1 a2    коэффициенты краевого значения A\n"
    u8"  k1 c1    угловой коэффициент и начальная ордината прямой p(x)\n"
    u8"  k2 c2    угловой коэффициент и начальная ордината прямой q(x)\n"
    u8"  k3 c3    угловой коэффициент и начальная ордината прямой f(x)\n"
    u8"Дробная часть отделяется точкой: 1.5.\n"
    u8"\n"
    u8"Примеры:\n"
    u8"  progonka                                числа вводятся по запросам\n"
    u8"  progonka -q задача.txt                  числа из файла, выводится только ответ\n"
    u8"  echo 6 0 6 0 1 0 0 0 1 1 1 | progonka   числа из канала; выводит 2.5 и 0.75\n"
    u8"  echo 6 0 6 0 1 0 0 0 1 1 1 | progonka -a -q\n"
    u8"                                          выводит только 2.5, -0.5 и 0.75\n"
    u8"  progonka -q -t -d 17 задача.txt > ответ.tsv\n"
    u8"                                          таблица с 17 значащими цифрами для\n"
    u8"                                          gnuplot: plot 'ответ.tsv' using 2:3\n"
    u8"\n"
    u8"Код завершения: 0 — всё прочитано и выведено; 1 — неверный или неполный ввод,\n"
    u8"ошибка его чтения (или файла ЗАДАЧА), нехватка памяти или ошибка записи\n"
    u8"вывода; 2 — неверная командная строка.\n"
    u8"\n"};
#ifdef _WIN32
inline constexpr Cp1251Text kHelpHost{
    u8"В окно консоли тексты выводятся через её юникодный интерфейс, в файл и канал —\n"
    u8"в кодировке Windows-1251 с переводом строки CR LF. Ввод из файла или канала\n"
    u8"читается в Windows-1251, а после метки порядка байтов UTF-8 — в UTF-8.\n"
    u8"\n"
    u8"Подробнее: файл Руководство.txt рядом с progonka.exe.\n"};
#else
inline constexpr Cp1251Text kHelpHost{
    u8"Тексты выводятся в кодировке локали (LC_ALL, иначе LC_CTYPE, иначе LANG):\n"
    u8"на терминал, в файл и в канал одинаково; если в ней нет кириллицы, то в UTF-8.\n"
    u8"Если локаль не загружается, тексты тоже идут в UTF-8, а если её имя не говорит\n"
    u8"UTF-8, сначала об этом сообщает строка в стандартном потоке ошибок.\n"
    u8"Ввод читается в той же кодировке, а после метки порядка байтов UTF-8 — в UTF-8.\n"
    u8"\n"
    u8"Подробнее: man progonka\n"};
#endif
inline constexpr std::array<std::string_view, 5> kHelp{kHelpUsage, kHelpListing, kHelpOthers,
                                                       kHelpBody, kHelpHost};

}  // namespace text
}  // namespace sweep::console
