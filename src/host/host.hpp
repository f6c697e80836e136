#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "io/stream.hpp"

namespace sweep::host {

// One line on a terminal, rewritten in place, that says how far a long run is.
// It is written only while the process may write there without disturbing
// anything else (on Linux: in the terminal's foreground), and erased, too, when
// a signal ends the run while it is on screen.
class ProgressLine {
 public:
  // Columns a line may take now without wrapping.
  virtual std::size_t width() = 0;

  // Shows `text`, Windows-1251 bytes of one column each, in place of the line
  // shown before. Returns false when the terminal took nothing: then nothing
  // more is to be shown.
  virtual bool show(std::string_view text) = 0;

  // Erases the line, if one is shown. Returns false when that could not be written.
  virtual bool erase() = 0;

 protected:
  ~ProgressLine() = default;
};

// What differs from one host to another: the locale, the console's streams, their
// encoding and number format, the memory there is, and the wait for a key at the end.
class Host {
 public:
  // Sets the locale for all categories; the console's encoding follows from it.
  virtual void set_locale() = 0;

  // After set_locale: the name of the locale the environment names for the
  // character set, when the texts go out in another set than that locale's
  // because it, or a conversion to or from its set, could not be loaded (it is
  // not installed, or memory is short); empty otherwise.
  virtual std::string_view locale_fallback() { return {}; }

  // The console's streams. The Outputs take Windows-1251 bytes and present them
  // as the console they go to can show them.
  virtual io::Input& input() = 0;
  virtual io::Output& output() = 0;
  virtual io::Output& errors() = 0;

  // The fewest digits the host's streams write in the exponent of a number in
  // scientific notation: 2 as in "1e+06", or 3 as in "1e+006".
  virtual int exponent_digits() = 0;

  // Where a long run shows how far it is: a line on the terminal of the error
  // stream, when someone watches it there and the output goes elsewhere, or
  // nothing. The same line each call.
  virtual ProgressLine* progress_line() { return nullptr; }

  // Whether a block of this many bytes can be allocated without endangering the run.
  virtual bool memory_holds(std::uint64_t bytes) = 0;

  // The address space, in bytes, that a run holding what this one holds now
  // and `more` bytes besides needs to its end: a limit on it (ulimit -v) of
  // that many lets the run go on. 0 where the host cannot say.
  virtual std::uint64_t address_space_with(std::uint64_t more) = 0;

  // The cores this process may run on (1 at least), and the most threads a run
  // may start beside the calling one for its solve, whatever the cores.
  virtual unsigned cores() = 0;
  virtual unsigned max_threads() = 0;
  // The bytes a solve's checkpoints and buffers may take at most, so that the
  // process stays within machine::kRunMemory with what this host itself takes.
  virtual std::uint64_t storage() = 0;

  // Whether standard input is a terminal (a console) someone types at: then a
  // value typed wrong can be asked for again.
  virtual bool interactive_input() = 0;

  // The file operand. Makes input() read the file at path (an argument from
  // arguments(), as it came) in place of standard input, as redirected input is
  // read: interactive_input() is false from then on. Returns false, input()
  // left as it was, when the file cannot be opened for reading, a directory
  // among them; failure is then the system's code for error_text. Called once
  // at most, before anything is read.
  virtual bool open_problem(const char* path, int& failure) = 0;

  // The path that open_problem opened and input() reads; nullptr while it is
  // standard input.
  virtual const char* problem() = 0;
  // A file written whole or not at all (the picture): create_whole_file makes a
  // new file in the folder of path (an argument from arguments(), as it came)
  // and returns the Output that writes it, or nullptr with failure the system's
  // code for error_text; commit_whole_file puts it in path's place, replacing
  // what was there, once all is written (false, failure set, and the new file
  // gone, when that cannot be done); discard_whole_file removes it. Until the
  // commit path is as it was, and a signal that ends the process meanwhile
  // removes the new file first. One such file at a time.
  virtual io::Output* create_whole_file(const char* path, int& failure) = 0;
  virtual bool commit_whole_file(int& failure) = 0;
  virtual void discard_whole_file() = 0;

  // Whether standard output is a terminal (a console): where it is not, a person
  // typing at one does not see what goes there. By default it is.
  virtual bool output_is_terminal() { return true; }

  // Whether the terminal's echo of what was typed has ended its line whenever a
  // read returns, whatever the read gave: so on a console that hands nothing over
  // before Enter. Elsewhere the echo ends a line where the bytes read do, and a
  // read that gives nothing (the end of the input) leaves the cursor where it was.
  virtual bool reads_end_lines() { return false; }

  // Told once, when the start of the input has been read, whether it began with
  // a UTF-8 byte-order mark. From then on the host knows the one character set
  // typed bytes are in, which typed_text reads them as.
  virtual void input_began(bool utf8_marked) = 0;

  // Bytes as typed at the console, as Windows-1251 text (for quoting them).
  virtual std::string typed_text(std::string_view typed) = 0;

  // The program's arguments after its name, given main's. A host whose system
  // keeps a fuller form of the command line than main is given (every character,
  // whatever the code page) hands that over instead, while it has the memory for it.
  virtual std::span<const char* const> arguments(std::span<const char* const> argv) { return argv; }

  // An argument from arguments() as Windows-1251 text, for quoting it. By
  // default it was typed at the console, as the input was.
  virtual std::string argument_text(std::string_view argument) { return typed_text(argument); }

  // Whether an argument that begins with "/" is an option, as with the host's own commands.
  virtual bool slash_options() { return false; }

  // The system's reason for a failure an Input or an Output gave (failure()), in
  // the locale's language where the system has it, in the form the host's
  // Outputs take a system's text in (io::Output::write_with_system); empty
  // when the system has no text for it.
  virtual std::string error_text(int failure) = 0;

  // Waits for a key press, where one can be pressed. A host that writes no prompt
  // of its own for it writes `prompt` to out (standard output) first, when it
  // waits, and where out is not the terminal the key is pressed at, shows it
  // there too (or there alone: see each host). Returns false when what it wrote
  // to out could not be written.
  virtual bool pause(std::string_view prompt, io::Output& out) = 0;

 protected:
  ~Host() = default;
};

}  // namespace sweep::host
