#pragma once

#include <optional>
#include <string_view>

#include "console/messages.hpp"
#include "io/stream.hpp"
#include "io/token_reader.hpp"
#include "io/writer.hpp"
#include "solver/problem.hpp"

namespace sweep::console {

// The question-and-answer part of a run: writes each prompt, makes it visible,
// and reads the values that answer it.
class Dialogue {
 public:
  Dialogue(io::Input& in, io::Writer& out) : tokens_(in), out_(out) {}

  // Asks for and reads N; checks only that it is a whole number from 1 up.
  std::optional<InputError> ask_count(solver::Problem& p);

  // Asks for and reads x1, xn; a1, a2; k1, c1; k2, c2; k3, c3, stopping at the first fault.
  std::optional<InputError> ask_rest(solver::Problem& p);

  // The last token read, as typed.
  std::string_view last_typed() const { return last_; }

 private:
  std::optional<InputError> next(Value v);
  std::optional<InputError> read(Value v, double& x);
  InputError refused(Value v, InputFault f) const;  // the last token, as not taken for v

  io::TokenReader tokens_;
  io::Writer& out_;
  std::string_view last_;
};

}  // namespace sweep::console
