#include "format/windows1251.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "cp1251.hpp"

namespace sweep::format {
namespace {

std::string utf8_of(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// Held against the system's converter: each character it can put in
// Windows-1251 becomes that byte, every other one a single "?".
TEST(Windows1251, EachCharacterAsTheSystemConvertsIt) {
  int with_a_form = 0;
  for (char32_t c = 0; c < 0x2200; ++c) {
    if (c == 0) continue;  // the system's converter stops at it
    if (c == 0x98) {
      // A control character: Windows' converter alone gives it the byte that
      // stands for no character, 0x98; it has no form to show.
      EXPECT_EQ(utf8_to_windows1251(utf8_of(c)), "?");
      continue;
    }
    std::string expected(1, '?');
    try {
      expected = testing::cp1251(utf8_of(c));
      ++with_a_form;
    } catch (const std::runtime_error&) {  // none: expected stays "?"
    }
    EXPECT_EQ(utf8_to_windows1251(utf8_of(c)), expected)
        << "U+" << std::hex << static_cast<std::uint32_t>(c);
  }
  EXPECT_EQ(with_a_form, 255 - 1);  // every byte but 0 and the unassigned 0x98
  for (const char32_t c : {U'\uFEFF', U'\uFF10', U'\uFF11', U'\U0001F600', U'\U0010FFFF'})
    EXPECT_EQ(utf8_to_windows1251(utf8_of(c)), "?")
        << "U+" << std::hex << static_cast<std::uint32_t>(c);
}

// Each maximal part of an ill-formed sequence is one "?": a byte that starts
// none, a sequence cut short, an overlong form, a surrogate, beyond U+10FFFF.
TEST(Windows1251, IllFormedUtf8) {
  const struct {
    std::string_view utf8, shown;
  } cases[] = {
      {"\xFF", "?"},           {"a\x80z", "a?z"},         {"\xC0\xB1", "??"},
      {"\xE0\x80\xB1", "???"}, {"\xD1\x88\xD0", "\xF8?"}, {"\xE2\x80", "?"},
      {"\xE2\x80x", "?x"},     {"\xED\xA0\x80", "???"},   {"\xF4\x90\x80\x80", "????"},
      {"\xF0\x9F\x98", "?"},   {"\xF0\x9F\x98\x80", "?"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(utf8_to_windows1251(c.utf8), c.shown) << ::testing::PrintToString(c.utf8);
}

TEST(Windows1251, BytesThatDoNotShowAsThemselves) {
  std::string hidden;
  for (int b = 0; b < 256; ++b)
    if (!shows_as_itself(static_cast<unsigned char>(b))) hidden += static_cast<char>(b);
  std::string expected;
  for (int b = 0; b < 0x20; ++b)
    expected += static_cast<char>(b);
  expected += "\x7F\x98\xA0\xAD";  // delete, unassigned, no-break space, soft hyphen
  EXPECT_EQ(hidden, expected);
}

}  // namespace
}  // namespace sweep::format
