/*
 * Gathers output in one buffer and hands it to the sink in order. What does not fit causes a flush
 * first, and a text larger than the whole buffer then goes straight to the sink. After a failed
 * write ok_ stays false and the sink is not called again, but the buffer still empties, so callers
 * can go on putting. The destructor does not flush: the last bytes need a call of flush().
 */
#include "io/writer.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "format/general6.hpp"

namespace sweep::io {

Writer::Writer(Output& sink, Buffer capacity, int exponent_digits)
    : sink_(sink), exponent_digits_(exponent_digits) {
  // put_line flushes and then formats with no further check, so even the small buffer must hold
  // the longest number.
  static_assert(sizeof own_ >= format::kMaxFormatted);
  if (capacity > Buffer::line)
    held_.reset(new (std::nothrow) char[static_cast<std::size_t>(capacity)]);
  buffer_ = held_ ? held_.get() : own_.data();
  capacity_ = held_ ? static_cast<std::size_t>(capacity) : own_.size();
}

void Writer::put(std::string_view bytes) {
  if (bytes.size() > capacity_ - used_) {
    flush();
    if (bytes.size() > capacity_) {
      ok_ = ok_ && sink_.write(bytes);
      return;
    }
  }
  std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void Writer::put_system(std::string_view text) {
  if (holds_system_ || text.size() > capacity_ - used_) flush();
  if (text.size() > capacity_) {
    ok_ = ok_ && sink_.write_with_system({}, text, {});
    return;
  }
  std::memcpy(buffer_ + used_, text.data(), text.size());
  system_from_ = used_;
  used_ += text.size();
  system_to_ = used_;
  holds_system_ = true;
}

void Writer::put_lines(std::span<const double> values, std::size_t node, format::Order order,
                       const solver::Selection& take, const format::LineFormat& f) {
  const std::size_t line = format::max_line(f);
  const std::size_t scratch = format::line_room(f) - line;
  // The one-line buffer too holds a line of any format, and its scratch.
  assert(capacity_ >= line + scratch);
  while (!values.empty()) {
    if (capacity_ - used_ < line + scratch) flush();
    // At least 1 after the check above, so the loop always advances. With 100 bytes free, lines of
    // 24 and a scratch of 8, n is 92 / 24 = 3.
    const std::size_t n = std::min(values.size(), (capacity_ - used_ - scratch) / line);
    // Descending, the highest nodes go first.
    const bool up = order == format::Order::ascending;
    const std::span<const double> batch = up ? values.first(n) : values.last(n);
    // The node of the batch's first value: for 10 values from node 5 and n = 4, descending takes
    // nodes 11 to 14, so at is 11.
    const std::size_t at = up ? node : node + values.size() - n;
    used_ = static_cast<std::size_t>(
        format::format_lines(batch, at, order, take, f, buffer_ + used_) - buffer_);
    if (up) {
      values = values.subspan(n);
      node += n;
    } else {
      values = values.first(values.size() - n);
    }
  }
}

bool Writer::flush() {
  if (used_ > 0) {
    const std::string_view held(buffer_, used_);
    ok_ = ok_ && (holds_system_ ? sink_.write_with_system(
                                      held.substr(0, system_from_),
                                      held.substr(system_from_, system_to_ - system_from_),
                                      held.substr(system_to_))
                                : sink_.write(held));
    used_ = 0;
  }
  // Outside the branch, since an empty system text sets the flag with nothing in the buffer.
  holds_system_ = false;
  return ok_;
}

}  // namespace sweep::io
