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
  extra_operand,   // a second operand: the program takes one at most
  bad_value,       // an option's value is missing or not one it takes ("-d 0")
};

// What the options of a run ask for.
struct RunChoices {
  bool quiet = false;            // -q: standard output holds the listed lines alone
  bool all = false;              // -a: every computed value is listed
  bool table = false;            // -t: index, abscissa and value, in a table
  int digits = 6;                // -d: 1 to 17, or format::kShortest ("exact")
  const char* problem = nullptr; // the operand: the file the values are read from;
                                 // nullptr or "-", standard input
};

struct CommandLine {
  Request request = Request::run;
  std::size_t at = 0;    // with unknown_option and extra_operand: the argument's index
  std::size_t from = 0;  // with unknown_option in a group of short options ("-xh": 1):
                         // where the unknown one's character begins; else 0
  RunChoices choices;    // with run
};

// Reads the arguments after the program's name as GNU getopt_long does, in
// order: a long option may be cut to any prefix that names one option alone
// ("--hel"), short options may share one "-" ("-hV"), and the first option that
// asks for help or the version, or is at fault, decides. Options are not
// permuted: the first operand is at fault, and so is each argument after "--".
// A long option given a value ("--help=x") is at fault. With slash_options, an
// argument that begins with "/" is an option too, as with the commands of a
// Windows host ("/?"). Only the exact ASCII bytes of an option match it,
// whatever character set the arguments are in. Uses getopt_long's globals, so
// one call at a time.
CommandLine parse_command_line(std::span<const char* const> args, bool slash_options);

}  // namespace sweep::console
