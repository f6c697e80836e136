#include "host/linux_charset.hpp"

#include <strings.h>

#include <optional>

#include "format/windows1251.hpp"

namespace sweep::host {

namespace {

// Windows-1251 text in charset, each byte converted, or nothing when some byte
// has no form there or there is no such conversion.
std::optional<std::string> exactly_in(const char* charset, std::string_view text) {
  const iconv_t cd = iconv_open(charset, "CP1251");
  if (cd == kNoConversion) return std::nullopt;
  std::string out(4 * text.size(), '\0');
  char* src = const_cast<char*>(text.data());  // iconv's signature; it does not write there
  std::size_t left = text.size();
  char* dst = out.data();
  std::size_t room = out.size();
  const bool ok = iconv(cd, &src, &left, &dst, &room) != static_cast<std::size_t>(-1) &&
                  iconv(cd, nullptr, nullptr, &dst, &room) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(out.size() - room);
  return out;
}

}  // namespace

const char* charset_for_texts(const char* locale_set) {
  std::string letters;
  for (int b = 0xC0; b <= 0xFF; ++b)
    letters += static_cast<char>(b);  // А-я
  letters += "\xA8\xB8";              // Ё ё
  std::string ascii;
  for (int b = 0x01; b < 0x80; ++b)
    ascii += static_cast<char>(b);
  if (exactly_in(locale_set, letters) && exactly_in(locale_set, ascii) == ascii) return locale_set;
  return "UTF-8";
}

bool is_cp1251(const char* charset) {
  return strcasecmp(charset, "CP1251") == 0 || strcasecmp(charset, "WINDOWS-1251") == 0;
}

bool is_utf8(const char* charset) {
  return strcasecmp(charset, "UTF-8") == 0 || strcasecmp(charset, "UTF8") == 0;
}

Windows1251Reader::Windows1251Reader(const char* charset) {
  if (is_cp1251(charset)) {
    from_ = From::windows1251;
  } else if (!is_utf8(charset)) {
    // Every character of any set has a UTF-8 form: only bytes that are no
    // character of the set fail, and a failed one stays a byte that is no
    // UTF-8 either, to be shown as "?".
    to_utf8_ = Conversion("UTF-8", charset);
    if (to_utf8_) from_ = From::other;
  }
}

std::string Windows1251Reader::operator()(std::string_view text) const {
  switch (from_) {
    case From::windows1251:
      return std::string(text);
    case From::utf8:
      return format::utf8_to_windows1251(text);
    case From::other:
      break;
  }
  std::string utf8;
  to_utf8_.convert(
      text,
      [&utf8](std::string_view piece) {
        utf8 += piece;
        return true;
      },
      "\xFF");
  return format::utf8_to_windows1251(utf8);
}

}  // namespace sweep::host
