#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/host.hpp"
#include "console/reader.hpp"
#include "console/writer.hpp"
#include "solver/problem.hpp"

namespace sweep::console {

// The values the dialogue asks for, in the order it reads them.
enum class Value : unsigned char { N, x1, xn, a1, a2, k1, c1, k2, c2, k3, c3 };

// Why a value could not be taken.
enum class InputFault : unsigned char {
  missing,        // the input ended before it
  unreadable,     // the input could not be read
  not_a_number,   // the token is no number
  decimal_comma,  // a decimal number written with ","
  not_whole,      // a fraction or exponent where N is asked for
  count_range,    // N outside 1 .. 2^31 - 1
  no_memory,      // the node tables for N cannot be had
  too_large,      // beyond a double's largest magnitude
};

struct InputError {
  Value value;
  InputFault fault;
  std::string typed;        // the token as typed, where there was one
  std::uint64_t bytes = 0;  // with no_memory: what the node tables need
};

// The question-and-answer part of a run: writes each prompt, makes it visible,
// and reads the values that answer it.
class Dialogue {
 public:
  Dialogue(Input& in, Writer& out) : tokens_(in), out_(out) {}

  // Asks for and reads N; checks only that it is a whole number from 1 up.
  std::optional<InputError> ask_count(solver::Problem& p);

  // Asks for and reads x1, xn; a1, a2; k1, c1; k2, c2; k3, c3, stopping at the first fault.
  std::optional<InputError> ask_rest(solver::Problem& p);

  // The last token read, as typed.
  std::string_view last_typed() const { return last_; }

 private:
  std::optional<InputError> next(Value v);
  std::optional<InputError> read(Value v, double& x);

  TokenReader tokens_;
  Writer& out_;
  std::string_view last_;
};

// Writes the one-line message for e; host turns typed bytes into text.
void write_message(Writer& err, const InputError& e, Host& host);

// Writes the message for output that could not be written.
void write_output_failure(Writer& err);

}  // namespace sweep::console
