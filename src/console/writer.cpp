#include "console/writer.hpp"

#include <charconv>
#include <cstring>

namespace sweep::console {

char* format_general6(double v, char* first) {
  return std::to_chars(first, first + kMaxFormatted, v, std::chars_format::general, 6).ptr;
}

void Writer::put(std::string_view bytes) {
  if (bytes.size() > buffer_.size() - used_) {
    flush();
    if (bytes.size() > buffer_.size()) {
      ok_ = ok_ && sink_.write(bytes);
      return;
    }
  }
  std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void Writer::put(double v) {
  if (buffer_.size() - used_ < kMaxFormatted) flush();
  used_ = static_cast<std::size_t>(format_general6(v, buffer_.data() + used_) - buffer_.data());
}

bool Writer::flush() {
  if (used_ > 0) {
    ok_ = ok_ && sink_.write({buffer_.data(), used_});
    used_ = 0;
  }
  return ok_;
}

}  // namespace sweep::console
