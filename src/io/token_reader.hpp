#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

#include "format/parse.hpp"
#include "io/stream.hpp"

namespace sweep::io {

// Splits the console input into whitespace-separated tokens (space, tab, line
// breaks, CR, vertical tab, form feed). It asks the Input for more only while
// the token it is reading may still go on, so a prompt is never held up by
// input that is not needed yet, and once the input has ended it asks no more.
// A UTF-8 byte-order mark at the very start is skipped.
//
// A token of any length is read whole through a NumeralScanner, which gives the
// number it is; what is kept of its text, for quoting it, is cut at kMaxToken.
// The buffers are allocated once, from the heap, when the reader is made; where they
// cannot be allocated, ready() says so, and no other call may be made.
class TokenReader {
 public:
  // Bytes of a token's text that are kept; the rest of a longer one is read
  // past, not taken as the next token.
  static constexpr std::size_t kMaxToken = 4096;

  enum class Status { token, end, error };

  explicit TokenReader(Input& in);
  TokenReader(const TokenReader&) = delete;
  TokenReader& operator=(const TokenReader&) = delete;

  // Whether the buffers were allocated.
  bool ready() const { return held_ != nullptr; }

  // On Status::token, token views the next token's text until the next call,
  // and numeral() holds the whole token.
  Status next(std::string_view& token);

  // The last token, all of it, as a number.
  const format::NumeralScanner& numeral() const { return held_->numeral; }

  // What drop_line found after the last token on its line: white space alone,
  // more than that, or input that could not be read.
  enum class Rest { blank, text, error };

  // Drops what is left of the line the last token was on, up to and including
  // its line break (LF, or CR), reading on where the line goes beyond what has been read
  // (a line longer than the buffer), or to the end of the input. At a terminal
  // a read gives one line, so this never waits for a line not yet typed.
  Rest drop_line();

  // Whether what has been read and not yet taken holds more than white space:
  // at a terminal, whether more was typed on the last token's line.
  bool holds_more() const;

  // Whether the last token's text was cut at kMaxToken.
  bool overlong() const { return overlong_; }

  // Whether the input began with a UTF-8 byte-order mark: then it is UTF-8 text.
  bool marked_utf8() const { return marked_utf8_; }

 private:
  enum class Fill { data, end, error };
  Fill fill();  // the next bytes into the buffer; the first call goes through skip_bom
  Fill skip_bom();

  using Buffer = std::array<char, std::size_t{1} << 16>;
  struct Held {
    Buffer buffer;
    std::array<char, kMaxToken> token;
    format::NumeralScanner numeral;
  };

  Input& in_;
  std::unique_ptr<Held> held_;
  std::size_t pos_ = 0, end_ = 0;
  bool at_start_ = true;
  bool ended_ = false;  // the input has ended: a terminal is not asked again
  bool overlong_ = false;
  bool marked_utf8_ = false;
};

}  // namespace sweep::io
