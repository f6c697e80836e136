#pragma once

// The bytes that rewrite a line of a terminal or console in place: both hosts
// show the progress line with them.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace sweep::host {

// The longest line written; a longer text is cut.
inline constexpr std::size_t kLongestLine = 64;

struct LineBytes {
  std::array<char, kLongestLine + 2> bytes{};
  std::size_t size = 0;
  std::string_view view() const { return {bytes.data(), size}; }
};

// "\r", then text (one column a byte), then spaces over what is left of a line
// of `shown` columns. Leaves the cursor after what it wrote.
inline LineBytes over_line(std::string_view text, std::size_t shown) {
  text = text.substr(0, kLongestLine);
  shown = std::min(shown, kLongestLine);
  LineBytes line;
  line.bytes.fill(' ');
  line.bytes[0] = '\r';
  std::copy(text.begin(), text.end(), line.bytes.begin() + 1);
  line.size = 1 + std::max(text.size(), shown);
  return line;
}

// "\r", spaces over a line of `shown` columns, "\r": the line erased, the cursor
// at its start.
inline LineBytes blank_line(std::size_t shown) {
  LineBytes line = over_line({}, shown);
  line.bytes[line.size++] = '\r';
  return line;
}

}  // namespace sweep::host
