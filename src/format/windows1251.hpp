#pragma once

#include <string>
#include <string_view>

namespace sweep::format {

// UTF-8 text as Windows-1251 bytes, for quoting what was typed. Each character
// that has a Windows-1251 form becomes that byte; every other character becomes
// one "?", never a lookalike ("１" is not "1") and never nothing (a combining
// accent or a zero-width space stays visible). So does each maximal part of an
// ill-formed sequence: a byte that begins none, a sequence cut short, an overlong
// form, a surrogate, a value beyond U+10FFFF.
std::string utf8_to_windows1251(std::string_view utf8);

// Whether a Windows-1251 byte, quoted on one line, shows as the character it
// stands for. Not so: the control characters (0x00-0x1F, 0x7F), which would act
// rather than show; 0x98, which stands for none; the soft hyphen 0xAD, which is
// invisible; the no-break space 0xA0, which would look like the space that ends
// a token. (The other invisible and combining characters have no Windows-1251
// form at all.)
constexpr bool shows_as_itself(unsigned char b) {
  return b >= 0x20 && b != 0x7F && b != 0x98 && b != 0xA0 && b != 0xAD;
}

}  // namespace sweep::format
