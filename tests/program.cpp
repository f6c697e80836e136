/*
 * Converts expected text to the host's written form, padding exponents line by line and
 * translating line breaks last, so the padding loop only meets '\n'.
 */
#include "program.hpp"

#include <algorithm>

namespace sweep::testing {

#ifdef _WIN32
inline constexpr std::string_view kLineBreak = "\r\n";
inline constexpr std::size_t kExponentDigits = 3;
#else
inline constexpr std::string_view kLineBreak = "\n";
inline constexpr std::size_t kExponentDigits = 2;
#endif

std::string as_written(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n')
      out += kLineBreak;
    else
      out += c;
  }
  return out;
}

std::string values_as_written(std::string_view values) {
  std::string padded;
  while (!values.empty()) {
    const std::string_view line = values.substr(0, values.find('\n'));
    // The last line may lack its '\n'; the min keeps the removal within what is left.
    values.remove_prefix(std::min(values.size(), line.size() + 1));
    const std::size_t e = line.find('e');
    if (e == std::string_view::npos) {
      padded.append(line);
    } else {
      const std::string_view digits = line.substr(e + 2);  // past the sign
      padded.append(line.substr(0, e + 2));
      // At width 3, "2.5e+07" gains one zero; the min keeps the unsigned subtraction from wrapping
      // on longer exponents.
      padded.append(kExponentDigits - std::min(kExponentDigits, digits.size()), '0');
      padded.append(digits);
    }
    // Added even where the last line had none.
    padded += '\n';
  }
  return as_written(padded);
}

}  // namespace sweep::testing
