#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace sweep::console {

// What the command line asks for.
enum class Request : unsigned char {
  run,             // the dialogue, with the options' choices
  help,            // -h, --help (and /? where "/" begins an option)
  version,         // -V, --version
  unknown_option,  // an option the program does not know, or a value for one that takes none
  extra_operand,   // a second operand: the program takes one at most
  bad_value,       // an option's value is missing or not one it takes ("-d 0")
};

// What the options of a run ask for.
struct RunChoices {
  bool quiet = false;             // -q: standard output holds the listed lines alone
  bool all = false;               // -a: every computed value is listed
  bool table = false;             // -t: index, abscissa and value, in a table
  int digits = 6;                 // -d: 1 to 17, or format::kShortest ("exact")
  const char* plot = nullptr;     // --plot: the file the picture of the values goes to
  const char* problem = nullptr;  // the operand: the file the values are read from;
                                  // nullptr or "-", standard input
};

struct CommandLine {
  Request request = Request::run;
  // With unknown_option, extra_operand and bad_value: the index of the argument
  // at fault (with bad_value, of the option's own).
  std::size_t at = 0;
  std::size_t from = 0;  // with unknown_option in a group of short options ("-xh": 1):
                         // where the unknown one's character begins; else 0
  // With bad_value: the option as typed ("-d", "--digits", "--dig"), and its
  // value, nullptr when it was given none. Both point into the arguments.
  std::string_view option{};
  const char* value = nullptr;
  RunChoices choices{};  // with run
};

// Reads the arguments after the program's name with GNU getopt_long, in order:
// a long option may be cut to any prefix that names one option alone
// ("--hel"), short options may share one "-" ("-qt"), an option's value may
// follow it in the same argument ("-d17", "--digits=17") or be the next one,
// and options and the operand come in any order; "--" makes every argument
// after it an operand. The first argument that asks for help or the version,
// or is at fault, decides. A long option given a value it does not take
// ("--help=x") is at fault. With slash_options, an argument that begins with
// "/" is an option too, as with the commands of a Windows host ("/?"). Only
// the exact ASCII bytes of an option match it, whatever character set the
// arguments are in. Uses getopt_long's globals, so one call at a time.
CommandLine parse_command_line(std::span<const char* const> args, bool slash_options);

}  // namespace sweep::console
