#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/command_line.hpp"
#include "console/values.hpp"
#include "host/host.hpp"
#include "io/writer.hpp"

namespace sweep::console {

// Why a value could not be taken.
enum class InputFault : unsigned char {
  missing,        // the input ended before it
  unreadable,     // the input could not be read
  not_a_number,   // the token is no number
  decimal_comma,  // a decimal number written with ","
  not_whole,      // a fraction or exponent where N is asked for
  count_range,    // N outside 1 .. 2^31 - 1
  no_memory,      // the checkpoints of the back pass for N cannot be allocated
  too_large,      // beyond a double's largest magnitude
  prompt_lost,    // at a terminal, its prompt could not be written
};

struct InputError {
  Value value;
  InputFault fault;
  std::string typed;          // the token as typed, where there was one
  std::uint64_t bytes = 0;    // with no_memory: the address space the run needs; 0, unknown
  int failure = 0;            // with unreadable: the input's failure(), 0 when not known
  bool rest_dropped = false;  // at a terminal, more was typed on its line, and not taken
};

// Writes the one-line message for e, whose fault is not prompt_lost: that one has
// none of its own, but the output's (write_output_failure). host turns the typed
// bytes into text.
void write_message(io::Writer& err, const InputError& e, host::Host& host);

// Writes the message for an argument at fault (line.request: unknown_option or
// extra_operand); argument is its text from line.from on, in Windows-1251,
// quoted as typed input is: all of it, or "-" and its first character for an
// unknown option in a group of short options.
void write_argument_error(io::Writer& err, const CommandLine& line, std::string argument);

// Writes the message for an option's value at fault (Request::bad_value):
// option and value are their texts in Windows-1251, quoted as typed input is;
// no value, one that is missing.
void write_bad_value(io::Writer& err, std::string option, const std::optional<std::string>& value);

// Writes the message for the file operand at path (as host's arguments() gave
// it) that could not be opened, with the system's reason for the failure.
void write_open_failure(io::Writer& err, host::Host& host, std::string_view path, int failure);

// Writes the message for a picture that could not be written to the file at
// path (an argument, as it came): the system's reason for failure.
void write_picture_failure(io::Writer& err, host::Host& host, std::string_view path, int failure);

// Writes the message for standard output that could not be written, with the
// system's reason for it where host's output knows one.
void write_output_failure(io::Writer& err, host::Host& host);

// Writes the message for the locale the environment names for the character
// set, when the texts go out in UTF-8 in place of its set (host::Host::locale_fallback).
// It needs no memory of its own.
void write_locale_fallback(io::Writer& err, std::string_view locale);

// Writes the message for memory the run could not have, wherever it was asked
// for; it needs none itself.
void write_out_of_memory(io::Writer& err);

}  // namespace sweep::console
