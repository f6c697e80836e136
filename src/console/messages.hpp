#pragma once

#include <cstdint>
#include <string>

#include "host/host.hpp"
#include "io/writer.hpp"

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
  std::string typed;         // the token as typed, where there was one
  std::uint64_t bytes = 0;   // with no_memory: what the node tables need
  bool marked_utf8 = false;  // the input began with a UTF-8 byte-order mark
};

// Writes the one-line message for e. Typed bytes are UTF-8 in input marked as
// such; otherwise host turns them into text.
void write_message(io::Writer& err, const InputError& e, host::Host& host);

// Writes the message for output that could not be written.
void write_output_failure(io::Writer& err);

// Writes the message for memory the run could not have, wherever it was asked
// for; it needs none itself.
void write_out_of_memory(io::Writer& err);

}  // namespace sweep::console
