#include "host/linux_charset.hpp"

#include <strings.h>

namespace sweep::host {

bool holds_cyrillic(const char* charset) {
  const iconv_t cd = iconv_open(charset, "CP1251");
  if (cd == kNoConversion) return false;
  std::array<char, 66> letters;
  for (std::size_t i = 0; i < 64; ++i)
    letters[i] = static_cast<char>(0xC0 + i);
  letters[64] = '\xA8';  // Ё
  letters[65] = '\xB8';  // ё
  std::array<char, 256> out;
  char* src = letters.data();
  std::size_t left = letters.size();
  char* dst = out.data();
  std::size_t room = out.size();
  const bool ok = iconv(cd, &src, &left, &dst, &room) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  return ok;
}

bool is_cp1251(const char* charset) {
  return strcasecmp(charset, "CP1251") == 0 || strcasecmp(charset, "WINDOWS-1251") == 0;
}

bool is_utf8(const char* charset) {
  return strcasecmp(charset, "UTF-8") == 0 || strcasecmp(charset, "UTF8") == 0;
}

}  // namespace sweep::host
