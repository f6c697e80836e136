#include "console/dialogue.hpp"

#include <array>

#include "console/text.hpp"
#include "format/parse.hpp"

namespace sweep::console {

namespace {

using format::NumberFault;
using solver::Problem;

struct Pair {
  std::string_view prompt;
  Value first;
  double Problem::*a;
  double Problem::*b;
};

constexpr std::array<Pair, 5> kPromptPairs{{
    {text::kAskBounds, Value::x1, &Problem::x1, &Problem::xn},
    {text::kAskBoundary, Value::a1, &Problem::a1, &Problem::a2},
    {text::kAskP, Value::k1, &Problem::k1, &Problem::c1},
    {text::kAskQ, Value::k2, &Problem::k2, &Problem::c2},
    {text::kAskF, Value::k3, &Problem::k3, &Problem::c3},
}};

constexpr Value after(Value v) {
  return static_cast<Value>(static_cast<int>(v) + 1);
}

// For a token that was not taken: f is not NumberFault::none.
InputFault fault_of(NumberFault f) {
  switch (f) {
    case NumberFault::none:
    case NumberFault::not_a_number:
      return InputFault::not_a_number;
    case NumberFault::decimal_comma:
      return InputFault::decimal_comma;
    case NumberFault::not_whole:
      return InputFault::not_whole;
    case NumberFault::out_of_range:
      return InputFault::too_large;
  }
  return InputFault::not_a_number;  // not reached: every fault has its case
}

}  // namespace

std::optional<InputError> Dialogue::next(Value v) {
  out_.flush();  // the prompt must be visible before the wait
  switch (tokens_.next(last_)) {
    case io::TokenReader::Status::token:
      return std::nullopt;
    case io::TokenReader::Status::end:
      return InputError{v, InputFault::missing, {}};
    case io::TokenReader::Status::error:
      return InputError{v, InputFault::unreadable, {}};
  }
  return std::nullopt;
}

InputError Dialogue::refused(Value v, InputFault f) const {
  return {v, f, std::string(last_), 0, tokens_.marked_utf8()};
}

std::optional<InputError> Dialogue::ask_count(Problem& p) {
  out_.put(text::kAskNodes);
  if (auto e = next(Value::N)) return e;
  const NumberFault f = tokens_.numeral().count(p.N);
  if (f == NumberFault::out_of_range || (f == NumberFault::none && p.N < 1))
    return refused(Value::N, InputFault::count_range);
  if (f != NumberFault::none) return refused(Value::N, fault_of(f));
  return std::nullopt;
}

std::optional<InputError> Dialogue::read(Value v, double& x) {
  if (auto e = next(v)) return e;
  const NumberFault f = tokens_.numeral().real(x);
  if (f != NumberFault::none) return refused(v, fault_of(f));
  return std::nullopt;
}

std::optional<InputError> Dialogue::ask_rest(Problem& p) {
  for (const Pair& pair : kPromptPairs) {
    out_.put(pair.prompt);
    if (auto e = read(pair.first, p.*pair.a)) return e;
    if (auto e = read(after(pair.first), p.*pair.b)) return e;
  }
  return std::nullopt;
}

}  // namespace sweep::console
