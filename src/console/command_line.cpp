/*
 * Classifies the arguments in one pass and returns at the first one that is not an option-ending
 * "--", so it looks at two arguments at most.
 */
#include "console/command_line.hpp"

#include <string_view>

namespace sweep::console {

CommandLine parse_command_line(std::span<const char* const> args, bool slash_options) {
  bool options = true;  // until "--"
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const bool option =
        options && (arg.starts_with('-') || (slash_options && arg.starts_with('/')));
    // An empty argument ends here too, as does a second "--".
    if (!option) return {Request::extra_operand, i};
    if (arg == "--") {
      options = false;
    } else if (arg == "-h" || arg == "--help" || (slash_options && arg == "/?")) {
      return {Request::help, i};
    } else if (arg == "-V" || arg == "--version") {
      return {Request::version, i};
    } else {
      return {Request::unknown_option, i};
    }
  }
  return {};
}

}  // namespace sweep::console
