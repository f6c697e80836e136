#include "io/token_reader.hpp"

#include <cstring>
#include <new>

namespace sweep::io {

namespace {

constexpr bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

}  // namespace

TokenReader::TokenReader(Input& in) : in_(in), held_(new (std::nothrow) Held) {}

TokenReader::Fill TokenReader::fill() {
  if (at_start_) return skip_bom();
  pos_ = end_ = 0;
  if (ended_) return Fill::end;
  const std::ptrdiff_t n = in_.read(held_->buffer);
  if (n < 0) return Fill::error;
  end_ = static_cast<std::size_t>(n);
  ended_ = n == 0;
  return ended_ ? Fill::end : Fill::data;
}

// Waits for more only while what has come so far is the start of a mark.
TokenReader::Fill TokenReader::skip_bom() {
  at_start_ = false;
  Buffer& buffer = held_->buffer;
  std::size_t have = 0;  // bytes of the mark seen, kept at the start of the buffer
  for (;;) {
    const std::ptrdiff_t n = in_.read({buffer.data() + have, buffer.size() - have});
    if (n < 0) return Fill::error;
    end_ = have + static_cast<std::size_t>(n);
    pos_ = 0;
    const std::size_t k = end_ < kBom.size() ? end_ : kBom.size();
    if (std::string_view(buffer.data(), k) != kBom.substr(0, k)) break;
    if (k == kBom.size()) {
      pos_ = kBom.size();
      marked_utf8_ = true;
      break;
    }
    // An input that ends inside a mark still gives those bytes as data; ended_ makes the fill
    // after that report the end.
    if (n == 0) {
      ended_ = true;
      break;
    }
    // A mark may come split: EF alone leaves have at 1, then BB BF read behind it bring end_ to 3,
    // a whole mark.
    have = end_;
  }
  return end_ == 0 ? Fill::end : Fill::data;
}

TokenReader::Status TokenReader::next(std::string_view& token) {
  const Buffer& buffer = held_->buffer;
  for (;;) {
    while (pos_ < end_ && is_space(buffer[pos_]))
      ++pos_;
    if (pos_ < end_) break;
    const Fill f = fill();
    if (f != Fill::data) return f == Fill::end ? Status::end : Status::error;
  }

  std::size_t length = 0;
  overlong_ = false;
  held_->numeral.reset();
  for (;;) {
    const std::size_t start = pos_;
    while (pos_ < end_ && !is_space(buffer[pos_]))
      ++pos_;
    held_->numeral.feed({buffer.data() + start, pos_ - start});
    std::size_t n = pos_ - start;
    // Compared with the room left: at length 4000, a part of 200 bytes keeps 96, and later parts
    // keep 0.
    if (n > kMaxToken - length) {
      n = kMaxToken - length;
      overlong_ = true;
    }
    std::memcpy(held_->token.data() + length, buffer.data() + start, n);
    length += n;
    // The space stays unread, so a line break that ended the token is still there for drop_line.
    if (pos_ < end_) break;  // only a space ends it: the rest of an overlong one is dropped
    const Fill f = fill();
    if (f == Fill::end) break;
    if (f == Fill::error) return Status::error;
  }
  token = {held_->token.data(), length};
  return Status::token;
}

TokenReader::Rest TokenReader::drop_line() {
  const Buffer& buffer = held_->buffer;
  bool text = false;
  for (;;) {
    // A carriage return ends the line too: Enter sends it alone where the
    // terminal does not turn it into a line feed (icrnl off). The LF of a CR LF
    // left over is a space like any other.
    for (; pos_ < end_; ++pos_) {
      if (buffer[pos_] == '\n' || buffer[pos_] == '\r') {
        ++pos_;
        return text ? Rest::text : Rest::blank;
      }
      text = text || !is_space(buffer[pos_]);
    }
    const Fill f = fill();
    if (f == Fill::error) return Rest::error;
    if (f == Fill::end) return text ? Rest::text : Rest::blank;
  }
}

bool TokenReader::holds_more() const {
  const Buffer& buffer = held_->buffer;
  for (std::size_t i = pos_; i < end_; ++i)
    if (!is_space(buffer[i])) return true;
  return false;
}

}  // namespace sweep::io
