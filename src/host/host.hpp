#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "io/stream.hpp"

namespace sweep::host {

// What differs from one host to another: the locale, the console's streams, their
// encoding and number format, the memory there is, and the wait for a key at the end.
class Host {
 public:
  // Sets the locale for all categories; the console's encoding follows from it.
  virtual void set_locale() = 0;

  // The console's streams. The Outputs take Windows-1251 bytes and present them
  // as the console they go to can show them.
  virtual io::Input& input() = 0;
  virtual io::Output& output() = 0;
  virtual io::Output& errors() = 0;

  // The fewest digits the host's streams write in the exponent of a number in
  // scientific notation: 2 as in "1e+06", or 3 as in "1e+006".
  virtual int exponent_digits() = 0;

  // Whether a long run should show how far it is on the error stream: when that
  // is a terminal someone watches and the output goes elsewhere.
  virtual bool shows_progress() { return false; }

  // Whether a block of this many bytes can be had without endangering the run.
  virtual bool memory_holds(std::uint64_t bytes) = 0;

  // Bytes as typed at the console, as Windows-1251 text (for quoting them).
  virtual std::string typed_text(std::string_view typed) = 0;

  // The system's reason for a failure an Output gave (io::Output::failure()), as
  // Windows-1251 text, in the locale's language where the system has it.
  virtual std::string error_text(int failure) = 0;

  // Waits for a key press, where one can be pressed. A host that writes no prompt
  // of its own for it writes `prompt` to out first, when it waits. Returns false
  // when what it wrote to out could not be written.
  virtual bool pause(std::string_view prompt, io::Output& out) = 0;

 protected:
  ~Host() = default;
};

}  // namespace sweep::host
