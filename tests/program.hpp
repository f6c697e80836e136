#pragma once

// The built program run as a separate process, its standard streams on pipes,
// the way a script runs it; and the ways in which what it writes there differs
// from one host to the other.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sweep::testing {

// How long any one run may take before it counts as hung and is killed.
inline constexpr std::chrono::seconds kRunLimit{10};

// The locale under which a Linux build writes the texts as the Windows-1251 bytes
// they are held in, as the Windows build writes them to a file or a pipe.
inline constexpr const char* kWindows1251Locale = "ru_RU.CP1251";

struct Invocation {
  std::string_view input;  // written to standard input, which is then closed
  // The arguments after the program's name: on Linux these bytes; on Windows
  // UTF-8, handed over as the wide characters it stands for.
  std::vector<std::string> arguments{};
  const char* locale = kWindows1251Locale;  // the run's LC_ALL, on a host that takes it from there
  // Where the host takes the locale from the environment and this is not empty,
  // the run's environment (NAME=value) in place of LC_ALL=locale.
  std::vector<std::string> environment{};
  bool output_fails = false;  // standard output cannot be written to
  bool input_fails = false;   // standard input cannot be read: it is open for writing only
  bool to_files = false;  // standard output and error are files, not pipes, where the host has them
  std::uint64_t address_space = 0;  // a limit on it in bytes, where the host sets one; 0: none
  std::uint64_t stack = 0;          // a limit on the stack in bytes, where the host sets one
  // Where the host has them: standard input and output as non-blocking pipes, the
  // input written only after input_delay, and the output first read after output_delay.
  bool nonblocking = false;
  std::chrono::milliseconds input_delay{0}, output_delay{0};
};

struct Outcome {
  std::string ended;  // "exit 0", "signal 2", or "hung" when it was killed
  std::string out, err;
};

Outcome run_program(const Invocation& run);

// Whether a run can have the locale: on Linux, whether it is installed; on
// Windows, which does not take the locale from there, always.
bool locale_available(const char* name);

// Text as the program writes it to a file or a pipe on this host: a line break is
// "\r\n" on Windows.
std::string as_written(std::string_view text);

// Listed values as written on this host: Windows' streams also give exponents at
// least three digits ("1e-05" is written "1e-005").
std::string values_as_written(std::string_view values);

// What a run on pipes writes after everything else: nothing on Linux, where no key
// can be pressed; on Windows the prompt of the command processor's pause.
const std::string& pause_prompt();

}  // namespace sweep::testing
