#include "console/dialogue.hpp"

#include <array>
#include <charconv>

#include "console/numbers.hpp"
#include "console/text.hpp"

namespace sweep::console {

namespace {

using solver::Problem;

struct Pair {
  std::string_view prompt;
  Value first;
  double Problem::*a;
  double Problem::*b;
};

constexpr std::array<Pair, 5> kPairs{{
    {text::kAskBounds, Value::x1, &Problem::x1, &Problem::xn},
    {text::kAskBoundary, Value::a1, &Problem::a1, &Problem::a2},
    {text::kAskP, Value::k1, &Problem::k1, &Problem::c1},
    {text::kAskQ, Value::k2, &Problem::k2, &Problem::c2},
    {text::kAskF, Value::k3, &Problem::k3, &Problem::c3},
}};

constexpr Value after(Value v) {
  return static_cast<Value>(static_cast<int>(v) + 1);
}

InputFault fault_of(NumberFault f) {
  switch (f) {
    case NumberFault::decimal_comma:
      return InputFault::decimal_comma;
    case NumberFault::not_whole:
      return InputFault::not_whole;
    case NumberFault::out_of_range:
      return InputFault::too_large;
    default:
      return InputFault::not_a_number;
  }
}

// The role of each value, as the messages name it.
constexpr Cp1251Text kNameN{u8"число узлов"};
constexpr Cp1251Text kNameX1{u8"левая граница отрезка"};
constexpr Cp1251Text kNameXn{u8"правая граница отрезка"};
constexpr Cp1251Text kNameA1{u8"первый коэффициент краевой функции A"};
constexpr Cp1251Text kNameA2{u8"второй коэффициент краевой функции A"};
constexpr Cp1251Text kNameK1{u8"угловой коэффициент прямой p(x)"};
constexpr Cp1251Text kNameC1{u8"начальная ордината прямой p(x)"};
constexpr Cp1251Text kNameK2{u8"угловой коэффициент прямой q(x)"};
constexpr Cp1251Text kNameC2{u8"начальная ордината прямой q(x)"};
constexpr Cp1251Text kNameK3{u8"угловой коэффициент прямой f(x)"};
constexpr Cp1251Text kNameC3{u8"начальная ордината прямой f(x)"};
constexpr std::array<std::string_view, 11> kNames{
    kNameN,  kNameX1, kNameXn, kNameA1, kNameA2, kNameK1,
    kNameC1, kNameK2, kNameC2, kNameK3, kNameC3,
};

constexpr Cp1251Text kMissing{u8"ввод закончился, не введено значение: "};
constexpr Cp1251Text kUnreadable{u8"ошибка чтения ввода"};
constexpr Cp1251Text kOpenQuote{u8"«"};
constexpr Cp1251Text kCloseQuote{u8"» — "};
constexpr Cp1251Text kEllipsis{u8"…"};
constexpr Cp1251Text kNotANumber{u8"не число"};
constexpr Cp1251Text kDecimalComma{u8"не число; дробную часть отделяйте точкой: "};
constexpr Cp1251Text kNotWhole{u8"не целое число: нужны цифры без точки и показателя степени"};
constexpr Cp1251Text kCountRange{u8"должно быть от 1 до 2147483647"};
constexpr Cp1251Text kNoMemory{u8"не хватает памяти для таблиц узлов: нужно "};
constexpr Cp1251Text kMebibytes{u8" МиБ"};
constexpr Cp1251Text kTooLarge{u8"по модулю больше наибольшего числа double, 1.79769e+308"};
constexpr Cp1251Text kOutputFailure{u8"ошибка записи в стандартный вывод"};
constexpr std::string_view kProgram = "sweep: ";

// Typed text made safe to show on one line: control bytes become "?", and a
// long token is cut, so no input can move the cursor or flood the message.
std::string shown(std::string text) {
  constexpr std::size_t kShown = 40;
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') c = '?';
  if (text.size() > kShown) {
    text.resize(kShown);
    text += kEllipsis.view();
  }
  return text;
}

}  // namespace

std::optional<InputError> Dialogue::next(Value v) {
  out_.flush();  // the prompt must be visible before the wait
  switch (tokens_.next(last_)) {
    case TokenReader::Status::token:
      return std::nullopt;
    case TokenReader::Status::end:
      return InputError{v, InputFault::missing, {}};
    case TokenReader::Status::error:
      return InputError{v, InputFault::unreadable, {}};
  }
  return std::nullopt;
}

std::optional<InputError> Dialogue::ask_count(Problem& p) {
  out_.put(text::kAskNodes);
  if (auto e = next(Value::N)) return e;
  const NumberFault f = tokens_.overlong() ? NumberFault::not_a_number : parse_count(last_, p.N);
  if (f == NumberFault::out_of_range || (f == NumberFault::none && p.N < 1))
    return InputError{Value::N, InputFault::count_range, std::string(last_)};
  if (f != NumberFault::none) return InputError{Value::N, fault_of(f), std::string(last_)};
  return std::nullopt;
}

std::optional<InputError> Dialogue::read(Value v, double& x) {
  if (auto e = next(v)) return e;
  const NumberFault f = tokens_.overlong() ? NumberFault::not_a_number : parse_real(last_, x);
  if (f != NumberFault::none) return InputError{v, fault_of(f), std::string(last_)};
  return std::nullopt;
}

std::optional<InputError> Dialogue::ask_rest(Problem& p) {
  for (const Pair& pair : kPairs) {
    out_.put(pair.prompt);
    if (auto e = read(pair.first, p.*pair.a)) return e;
    if (auto e = read(after(pair.first), p.*pair.b)) return e;
  }
  return std::nullopt;
}

void write_message(Writer& err, const InputError& e, Host& host) {
  const std::string_view name = kNames[static_cast<std::size_t>(e.value)];
  err.put(kProgram);
  if (e.fault == InputFault::missing) {
    err.put(kMissing);
    err.put(name);
    err.put("\n");
    return;
  }
  err.put(name);
  err.put(": ");
  if (e.fault == InputFault::unreadable) {
    err.put(kUnreadable);
    err.put("\n");
    return;
  }
  const std::string typed = shown(host.typed_text(e.typed));
  err.put(kOpenQuote);
  err.put(typed);
  err.put(kCloseQuote);
  switch (e.fault) {
    case InputFault::decimal_comma: {
      err.put(kDecimalComma);
      std::string fixed = typed;
      if (const std::size_t comma = fixed.find(','); comma != std::string::npos) fixed[comma] = '.';
      err.put(fixed);
      break;
    }
    case InputFault::not_whole:
      err.put(kNotWhole);
      break;
    case InputFault::count_range:
      err.put(kCountRange);
      break;
    case InputFault::no_memory: {
      err.put(kNoMemory);
      char digits[24];
      const std::uint64_t mebibytes = (e.bytes + (1u << 20) - 1) >> 20;
      err.put(std::string_view(digits, std::to_chars(digits, digits + 24, mebibytes).ptr));
      err.put(kMebibytes);
      break;
    }
    case InputFault::too_large:
      err.put(kTooLarge);
      break;
    default:
      err.put(kNotANumber);
      break;
  }
  err.put("\n");
}

void write_output_failure(Writer& err) {
  err.put(kProgram);
  err.put(kOutputFailure);
  err.put("\n");
}

}  // namespace sweep::console
