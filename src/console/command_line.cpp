#include "console/command_line.hpp"

#include <getopt.h>

#include <string_view>
#include <vector>

namespace sweep::console {

namespace {

constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// "+": no permutation, the first operand ends the options.
constexpr const char* kShortOptions = "+hV";

}  // namespace

CommandLine parse_command_line(std::span<const char* const> args, bool slash_options) {
  if (args.empty()) return {};
  const std::string_view first = args[0];
  if (slash_options && first.starts_with('/')) {
    return {first == "/?" ? Request::help : Request::unknown_option, 0};
  }

  // getopt_long reads from argv[1] on (argv[0] would name the program in the
  // messages it is told not to write) and, with "+", neither changes nor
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
  // Each option the program has decides the run, so the first that
  // getopt_long gives is the answer; it comes from the first argument.
  // NOLINTNEXTLINE(concurrency-mt-unsafe): its state is global; read once, before any other thread
  switch (getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr)) {
    case 'h':
      return {Request::help, 0};
    case 'V':
      return {Request::version, 0};
    case -1:  // an operand, or "--" and whatever follows it
      if (optind < argc) return {Request::extra_operand, static_cast<std::size_t>(optind - 1)};
      return {};
    default: {  // '?': an option it does not know, or one with a value it does not take
      if (first.starts_with("--")) return {Request::unknown_option, 0};
      // The first byte of the group that is no option of ours: every byte before
      // it is one.
      const std::size_t from = first.find(static_cast<char>(optopt), 1);
      return {Request::unknown_option, 0, from == std::string_view::npos ? 0 : from};
    }
  }
}

}  // namespace sweep::console
