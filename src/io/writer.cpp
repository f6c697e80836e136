#include "io/writer.hpp"

#include <cassert>
#include <cstring>

#include "format/general6.hpp"

namespace sweep::io {

Writer::Writer(Output& sink, Buffer capacity, int exponent_digits)
    : sink_(sink),
      exponent_digits_(exponent_digits),
      capacity_(static_cast<std::size_t>(capacity)),
      buffer_(new char[capacity_]) {
  assert(capacity_ >= format::kMaxFormatted);
}

void Writer::put(std::string_view bytes) {
  if (bytes.size() > capacity_ - used_) {
    flush();
    if (bytes.size() > capacity_) {
      ok_ = ok_ && sink_.write(bytes);
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void Writer::put(double v) {
  if (capacity_ - used_ < format::kMaxFormatted) flush();
  char* const first = buffer_.get() + used_;
  char* last = format::format_general6(v, first);
  if (exponent_digits_ > 2) last = format::pad_exponent(first, last, exponent_digits_);
  used_ = static_cast<std::size_t>(last - buffer_.get());
}

bool Writer::flush() {
  if (used_ > 0) {
    ok_ = ok_ && sink_.write({buffer_.get(), used_});
    used_ = 0;
  }
  return ok_;
}

}  // namespace sweep::io
