#pragma once

#include <cstddef>
#include <span>

namespace sweep::console {

// What the command line asks for.
enum class Request : unsigned char {
  run,             // no argument, or "--" alone: the dialogue
  help,            // -h, --help (and /? where "/" begins an option)
  version,         // -V, --version
  unknown_option,  // an option the program does not know
  extra_operand,   // an argument that is no option: the program takes none
};

struct CommandLine {
  Request request = Request::run;
  std::size_t at = 0;  // with unknown_option and extra_operand: the argument's index
};

// Reads the arguments after the program's name, in order: the first that asks
// for help or the version, or is at fault, decides; "--" ends the options, so
// that each argument after it is an operand. An option begins with "-", or with
// "/" too when slash_options is set, as with the commands of a Windows host.
// Only the exact ASCII bytes of an option match it, whatever character set the
// arguments are in.
CommandLine parse_command_line(std::span<const char* const> args, bool slash_options);

}  // namespace sweep::console
