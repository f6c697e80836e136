#include "console/command_line.hpp"

#include <getopt.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "format/lines.hpp"

namespace sweep::console {

namespace {

// A long option without a short one is coded past every byte.
constexpr int kPlot = 0x100;

constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},         {"version", no_argument, nullptr, 'V'},
    {"quiet", no_argument, nullptr, 'q'},        {"all", no_argument, nullptr, 'a'},
    {"table", no_argument, nullptr, 't'},        {"digits", required_argument, nullptr, 'd'},
    {"plot", required_argument, nullptr, kPlot}, {nullptr, 0, nullptr, 0},
};

// "-": each operand is handed over in its place, as the option coded 1, so that
// options and operands are read in the order given (whatever POSIXLY_CORRECT
// says) and the first that decides is the first given. ":": a missing value is
// told apart from an unknown option.
constexpr const char* kShortOptions = "-:hVqatd:";
constexpr int kOperand = 1;

// -d's value: 1 to 17 in decimal digits only, or "exact".
bool parse_digits(std::string_view text, int& digits) {
  if (text == "exact") {
    digits = format::kShortest;
    return true;
  }
  if (text.empty()) return false;
  int n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
    if (n > 17) return false;  // before it could overflow
  }
  if (n < 1) return false;
  digits = n;
  return true;
}

CommandLine decided(Request request, std::size_t at) {
  CommandLine line;
  line.request = request;
  line.at = at;
  return line;
}

// The value of -d or --plot at fault, as typed in argument: a long option up to its "=".
CommandLine bad_value(std::size_t at, std::string_view argument, const char* value) {
  CommandLine line = decided(Request::bad_value, at);
  line.option = argument.starts_with("--") ? argument.substr(0, argument.find('=')) : "-d";
  line.value = value;
  return line;
}

// Takes an operand, unless it decides the command line: then false, and line says how.
bool take_operand(CommandLine& line, std::size_t at, const char* operand, bool slash_options) {
  const std::string_view text = operand;
  if (slash_options && text.starts_with('/')) {
    line = decided(text == "/?" ? Request::help : Request::unknown_option, at);
    return false;
  }
  if (line.choices.problem != nullptr) {
    line = decided(Request::extra_operand, at);
    return false;
  }
  line.choices.problem = operand;
  return true;
}

}  // namespace

CommandLine parse_command_line(std::span<const char* const> args, bool slash_options) {
  CommandLine line;
  if (args.empty()) return line;

  // getopt_long reads from argv[1] on (argv[0] would name the program in the
  // messages it is told not to write) and, with "-", neither changes nor
  // permutes the arguments.
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(""));
  for (const char* a : args)
    argv.push_back(const_cast<char*>(a));
  argv.push_back(nullptr);
  const int argc = static_cast<int>(args.size() + 1);

  opterr = 0;  // the program's own messages
  optind = 0;  // from the start, whatever an earlier call left (glibc and MinGW-w64 alike)
  for (;;) {
    // The argument the next option or operand comes from: getopt_long stays on
    // a group of short options until its last one, and permutes nothing.
    const auto at = static_cast<std::size_t>(std::max(optind, 1) - 1);
    // Its state is global: read before any other thread exists.
    // NOLINTNEXTLINE(concurrency-mt-unsafe)
    const int c = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
    if (c == -1) break;
    const std::string_view argument = args[at];
    switch (c) {
      case 'h':
        return decided(Request::help, at);
      case 'V':
        return decided(Request::version, at);
      case 'q':
        line.choices.quiet = true;
        break;
      case 'a':
        line.choices.all = true;
        break;
      case 't':
        line.choices.table = true;
        break;
      case 'd':
        if (!parse_digits(optarg, line.choices.digits)) return bad_value(at, argument, optarg);
        break;
      case kPlot:
        line.choices.plot = optarg;
        break;
      case kOperand:
        if (!take_operand(line, at, optarg, slash_options)) return line;
        break;
      case ':':  // a missing value; MinGW-w64's also a value for an option that takes none
        if (optopt == 'd' || optopt == kPlot) return bad_value(at, argument, nullptr);
        return decided(Request::unknown_option, at);
      default: {  // '?': an option it does not know, or one with a value it does not take
        if (argument.starts_with("--")) return decided(Request::unknown_option, at);
        // The first byte of the group that is no option of ours: every byte before
        // it is one (a value would have taken the rest of the group).
        CommandLine unknown = decided(Request::unknown_option, at);
        const std::size_t from = argument.find(static_cast<char>(optopt), 1);
        unknown.from = from == std::string_view::npos ? 0 : from;
        return unknown;
      }
    }
  }
  // After "--", operands only.
  for (auto i = static_cast<std::size_t>(optind); i < static_cast<std::size_t>(argc); ++i) {
    const char* const operand = args[i - 1];
    if (line.choices.problem != nullptr) return decided(Request::extra_operand, i - 1);
    line.choices.problem = operand;
  }
  return line;
}

}  // namespace sweep::console
