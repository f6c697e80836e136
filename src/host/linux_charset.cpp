#include "host/linux_charset.hpp"

#include <strings.h>

#include <array>
#include <string_view>

#include "format/windows1251.hpp"

namespace sweep::host {

namespace {

// The bytes that test a set: А-я, Ё, ё, then every ASCII character but NUL.
constexpr std::size_t kLetters = 66, kAscii = 127;
constexpr std::array<char, kLetters + kAscii> kProbe = [] {
  std::array<char, kLetters + kAscii> probe{};
  std::size_t i = 0;
  for (int b = 0xC0; b <= 0xFF; ++b)
    probe[i++] = static_cast<char>(b);
  probe[i++] = '\xA8';
  probe[i++] = '\xB8';
  for (int b = 0x01; b < 0x80; ++b)
    probe[i++] = static_cast<char>(b);
  return probe;
}();

enum class Probe { keeps, lacks, unknown };

// Whether charset has a form for each letter of the texts and keeps ASCII as
// itself: the probe converted whole, its ASCII tail unchanged. Unknown when the
// conversion cannot be opened: the C library converts every set a locale of its
// own can have, so it is memory that is short (its module not loaded). No
// allocation of ours, so that it decides as well where memory is short.
Probe keeps_the_texts(const char* charset) {
  const iconv_t cd = iconv_open(charset, "CP1251");
  if (cd == kNoConversion) return Probe::unknown;
  std::array<char, 4 * kProbe.size() + 16> out;
  char* src = const_cast<char*>(kProbe.data());  // iconv's signature; it does not write there
  std::size_t left = kProbe.size();
  char* dst = out.data();
  std::size_t room = out.size();
  const bool converted = iconv(cd, &src, &left, &dst, &room) != static_cast<std::size_t>(-1) &&
                         iconv(cd, nullptr, nullptr, &dst, &room) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  const auto length = static_cast<std::size_t>(dst - out.data());
  return converted && length >= kAscii &&
                 std::string_view(dst - kAscii, kAscii) ==
                     std::string_view(kProbe.data() + kLetters, kAscii)
             ? Probe::keeps
             : Probe::lacks;
}

}  // namespace

TextsCharset charset_for_texts(const char* locale_set) {
  if (is_cp1251(locale_set) || is_utf8(locale_set)) return {locale_set};
  if (is_ascii(locale_set)) return {"UTF-8"};  // C's: known to lack Cyrillic, with no probe
  const Probe probe = keeps_the_texts(locale_set);
  if (probe == Probe::keeps) return {locale_set};
  return {"UTF-8", probe == Probe::unknown};
}

bool is_cp1251(const char* charset) {
  return strcasecmp(charset, "CP1251") == 0 || strcasecmp(charset, "WINDOWS-1251") == 0;
}

bool is_ascii(const char* charset) {
  return strcasecmp(charset, "ANSI_X3.4-1968") == 0 || strcasecmp(charset, "ASCII") == 0;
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
    reads_its_set_ = static_cast<bool>(to_utf8_);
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
