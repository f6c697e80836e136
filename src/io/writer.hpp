#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "format/general6.hpp"
#include "format/lines.hpp"
#include "io/stream.hpp"
#include "solver/listing.hpp"

namespace sweep::io {

// A buffered writer over an Output. The buffer is allocated once, when the writer is
// made; nothing allocates after that. A one-line buffer is the writer's own, so
// a message can be written whatever memory is left; where a larger one cannot
// be allocated the writer goes on with its own, and writes the same bytes in more
// pieces. A failed write is remembered, and everything after it is dropped. Numbers in scientific
// notation get at least exponent_digits digits in their exponent, as the host's streams write them.
class Writer {
 public:
  // The room the writer holds, in bytes.
  enum class Buffer : std::size_t {
    line = 256,          // a one-line message
    listing = 1u << 16,  // many listed values between two writes to the Output
  };

  Writer(Output& sink, Buffer capacity, int exponent_digits = 2);
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void put(std::string_view bytes);
  // A text of the system's, as the host gives it (host::Host::error_text), which
  // the Output shows from that form (Output::write_with_system), with the bytes
  // put before and after it in the same call. One at a time: a second one
  // first hands over what holds the first.
  void put_system(std::string_view text);
  // v on a line of its own, as format::format_line writes it. Inline: called
  // once a listed value, it would otherwise pay for a call's frame each time.
  void put_line(double v) {
    if (capacity_ - used_ < format::kMaxFormatted) flush();
    used_ = static_cast<std::size_t>(format::format_line(v, exponent_digits_, buffer_ + used_) -
                                     buffer_);
  }

  // The lines of those values that take lists, in order, as format::format_lines
  // writes them in f, values[j] being node node + j's; f's exponent_digits at most
  // format::kMaxLineExponentDigits. Formatted straight into the buffer, as many
  // lines at a time as it has room for.
  void put_lines(std::span<const double> values, std::size_t node, format::Order order,
                 const solver::Selection& take, const format::LineFormat& f);

  Output& output() const { return sink_; }
  int exponent_digits() const { return exponent_digits_; }

  // Hands the buffer to the Output; true while no write has failed.
  bool flush();
  bool ok() const { return ok_; }

 private:
  Output& sink_;
  int exponent_digits_;
  std::unique_ptr<char[]> held_;  // the buffer from the heap, when one was asked for and allocated
  std::array<char, static_cast<std::size_t>(Buffer::line)> own_;
  char* buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  // Where the system's text lies in the buffer, when it holds one.
  std::size_t system_from_ = 0, system_to_ = 0;
  bool holds_system_ = false;
  bool ok_ = true;
};

}  // namespace sweep::io
