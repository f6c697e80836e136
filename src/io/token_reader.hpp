#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "io/stream.hpp"

namespace sweep::io {

// Splits the console input into whitespace-separated tokens (space, tab, line
// breaks, CR, vertical tab, form feed). It asks the Input for more only while
// the token it is reading may still go on, so a prompt is never held up by
// input that is not needed yet, and once the input has ended it asks no more.
// A UTF-8 byte-order mark at the very start is skipped.
class TokenReader {
 public:
  // Tokens longer than this are cut here and marked overlong: no number needs
  // more. The rest of such a token is read past, not taken as the next token.
  static constexpr std::size_t kMaxToken = 4096;

  enum class Status { token, end, error };

  explicit TokenReader(Input& in) : in_(in) {}
  TokenReader(const TokenReader&) = delete;
  TokenReader& operator=(const TokenReader&) = delete;

  // On Status::token, token views the next token until the next call.
  Status next(std::string_view& token);

  // Whether the last token was cut at kMaxToken.
  bool overlong() const { return overlong_; }

 private:
  enum class Fill { data, end, error };
  Fill fill();  // the next bytes into buffer_; the first call goes through skip_bom
  Fill skip_bom();

  Input& in_;
  std::size_t pos_ = 0, end_ = 0;
  bool at_start_ = true;
  bool ended_ = false;  // the input has ended: a terminal is not asked again
  bool overlong_ = false;
  std::array<char, 1 << 16> buffer_;
  std::array<char, kMaxToken> token_;
};

}  // namespace sweep::io
