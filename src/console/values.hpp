#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/text.hpp"
#include "solver/problem.hpp"

namespace sweep::console {

// The values the dialogue asks for, in the order it reads them.
enum class Value : unsigned char { N, x1, xn, a1, a2, k1, c1, k2, c2, k3, c3 };

// The dialogue's prompts, in the order it writes them.
inline constexpr std::array<std::string_view, 6> kPrompts{
    text::kAskNodes, text::kAskBounds, text::kAskBoundary, text::kAskP, text::kAskQ, text::kAskF,
};

// What the console knows of one value: its role, how the messages name it, how
// a terminal asks for it again, and for the second of a pair how it asks for it
// alone (empty for the others), the field of the record it fills (N is whole,
// the others real: exactly one of the two is set), and the prompt that asks for
// it, which is written before the first value it asks for.
struct ValueInfo {
  Value value;
  std::string_view name;
  std::string_view again;
  std::string_view then;
  std::int32_t solver::Problem::*whole;
  double solver::Problem::*real;
  std::size_t prompt;  // into kPrompts
};

inline constexpr std::array<ValueInfo, 11> kValues{{
    {Value::N, text::kNameN, text::kAgainN, {}, &solver::Problem::N, nullptr, 0},
    {Value::x1, text::kNameX1, text::kAgainX1, {}, nullptr, &solver::Problem::x1, 1},
    {Value::xn, text::kNameXn, text::kAgainXn, text::kThenXn, nullptr, &solver::Problem::xn, 1},
    {Value::a1, text::kNameA1, text::kAgainA1, {}, nullptr, &solver::Problem::a1, 2},
    {Value::a2, text::kNameA2, text::kAgainA2, text::kThenA2, nullptr, &solver::Problem::a2, 2},
    {Value::k1, text::kNameK1, text::kAgainK1, {}, nullptr, &solver::Problem::k1, 3},
    {Value::c1, text::kNameC1, text::kAgainC1, text::kThenC1, nullptr, &solver::Problem::c1, 3},
    {Value::k2, text::kNameK2, text::kAgainK2, {}, nullptr, &solver::Problem::k2, 4},
    {Value::c2, text::kNameC2, text::kAgainC2, text::kThenC2, nullptr, &solver::Problem::c2, 4},
    {Value::k3, text::kNameK3, text::kAgainK3, {}, nullptr, &solver::Problem::k3, 5},
    {Value::c3, text::kNameC3, text::kAgainC3, text::kThenC3, nullptr, &solver::Problem::c3, 5},
}};

constexpr const ValueInfo& info(Value v) {
  return kValues[static_cast<std::size_t>(v)];
}

namespace detail {

// The table has one entry for each value, in the enum's order, each filled:
// both texts, one field of the record, no field twice; the prompts are
// written in order, each asking for at least one value; and a value asked for
// alone after a second try is just the one that is not first of its prompt.
consteval bool values_hold() {
  if (kValues.size() != static_cast<std::size_t>(Value::c3) + 1) return false;
  for (std::size_t i = 0; i < kValues.size(); ++i) {
    const ValueInfo& v = kValues[i];
    if (v.value != static_cast<Value>(i) || v.name.empty() || v.again.empty()) return false;
    if ((v.whole == nullptr) == (v.real == nullptr)) return false;
    if ((v.whole != nullptr) != (v.value == Value::N)) return false;
    const std::size_t before = i == 0 ? 0 : kValues[i - 1].prompt;
    if (v.prompt != before && (i == 0 || v.prompt != before + 1)) return false;
    if (v.then.empty() != (i == 0 || v.prompt != before)) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (v.real != nullptr && kValues[j].real == v.real) return false;
  }
  return kValues.back().prompt + 1 == kPrompts.size();
}
static_assert(values_hold(), "kValues: one filled entry per value, in order, every prompt used");

}  // namespace detail

}  // namespace sweep::console
