/*
 * Gathers output in one buffer and hands it to the Output when the next bytes do not fit or flush
 * is called.
 */
#include "io/writer.hpp"

#include <cstring>
#include <new>

#include "format/general6.hpp"

namespace sweep::io {

Writer::Writer(Output& sink, Buffer capacity, int exponent_digits)
    : sink_(sink), exponent_digits_(exponent_digits) {
  static_assert(sizeof own_ >= format::kMaxFormatted + 1);
  if (capacity > Buffer::line)
    held_.reset(new (std::nothrow) char[static_cast<std::size_t>(capacity)]);
  buffer_ = held_ ? held_.get() : own_.data();
  capacity_ = held_ ? static_cast<std::size_t>(capacity) : own_.size();
}

void Writer::put(std::string_view bytes) {
  // With 200 of 256 bytes used, 100 more are copied after a flush, while 300 go straight to the
  // Output, behind what was held.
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

bool Writer::flush() {
  if (used_ > 0) {
    ok_ = ok_ && sink_.write({buffer_, used_});
    used_ = 0;
  }
  return ok_;
}

}  // namespace sweep::io
