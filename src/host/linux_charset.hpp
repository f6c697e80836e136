#pragma once

// The character sets of a Linux console: which one the texts are written in,
// and the conversions between it and the Windows-1251 the texts are held in.

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace sweep::host {

// iconv_open's failure value, kept where no conversion is made.
// NOLINTNEXTLINE(performance-no-int-to-ptr): iconv's own sentinel is (iconv_t)-1.
inline const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);

// One iconv conversion, from one set to another, or none.
class Conversion {
 public:
  Conversion() = default;
  Conversion(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;
  Conversion(Conversion&& other) noexcept : cd_(other.cd_) { other.cd_ = kNoConversion; }
  Conversion& operator=(Conversion&& other) noexcept {
    std::swap(cd_, other.cd_);
    return *this;
  }
  ~Conversion() {
    if (cd_ != kNoConversion) iconv_close(cd_);
  }

  explicit operator bool() const { return cd_ != kNoConversion; }

  // Converts in, handing the result to emit piece by piece (emit returns false
  // to stop). A byte that cannot be converted becomes `unconverted`.
  template <class Emit>
  bool convert(std::string_view in, Emit&& emit, std::string_view unconverted = "?") const {
    std::array<char, 4096> chunk;
    char* src = const_cast<char*>(in.data());  // iconv's signature; it does not write there
    std::size_t left = in.size();
    while (left > 0) {
      char* dst = chunk.data();
      std::size_t room = chunk.size();
      const bool failed = iconv(cd_, &src, &left, &dst, &room) == static_cast<std::size_t>(-1);
      const int why = errno;
      if (!emit(std::string_view(chunk.data(), static_cast<std::size_t>(dst - chunk.data()))))
        return false;
      if (failed && why != E2BIG) {  // EILSEQ, or EINVAL at a cut sequence
        if (!emit(unconverted)) return false;
        ++src;
        --left;
      }
    }
    // Back to the initial shift state, so that what follows may go out unconverted.
    char* dst = chunk.data();
    std::size_t room = chunk.size();
    iconv(cd_, nullptr, nullptr, &dst, &room);
    return emit(std::string_view(chunk.data(), static_cast<std::size_t>(dst - chunk.data())));
  }

 private:
  iconv_t cd_ = kNoConversion;
};

// The character set the texts are written in under a locale whose set is
// locale_set (nl_langinfo(CODESET)): that set where it has the Cyrillic letters
// and keeps ASCII as it is, so that numbers may go out unconverted; otherwise
// UTF-8. (A punctuation mark the set lacks is written as the conversion spells it.)
struct TextsCharset {
  const char* name;
  // UTF-8 only because the conversion that would tell could not be opened, not
  // because the set lacks a letter.
  bool fell_back = false;
};
TextsCharset charset_for_texts(const char* locale_set);

bool is_ascii(const char* charset);  // C's set
bool is_cp1251(const char* charset);
bool is_utf8(const char* charset);

// Text in one character set read as Windows-1251 bytes: each character that
// has a Windows-1251 form becomes that byte; every other one, and each byte
// that is no character of the set, becomes one "?".
class Windows1251Reader {
 public:
  Windows1251Reader() = default;  // for UTF-8
  explicit Windows1251Reader(const char* charset);

  // Whether it reads the set it was made for: false when the conversion from
  // it could not be opened, and it reads UTF-8.
  bool reads_its_set() const { return reads_its_set_; }

  std::string operator()(std::string_view text) const;

 private:
  enum class From { windows1251, utf8, other };
  From from_ = From::utf8;
  bool reads_its_set_ = true;
  Conversion to_utf8_;  // with From::other
};

}  // namespace sweep::host
