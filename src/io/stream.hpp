#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

namespace sweep::io {

// Where the console's input bytes come from.
class Input {
 public:
  // Reads what is available, at least one byte, waiting only when nothing is.
  // Returns the number of bytes read, 0 at the end of the input, -1 on an error.
  virtual std::ptrdiff_t read(std::span<char> into) = 0;

  // Why the last read that failed did: the system's error number for it (errno,
  // or a Windows error code), which the host turns into text; 0 when not known.
  virtual int failure() const { return 0; }

 protected:
  ~Input() = default;
};

// Where the console's output bytes go.
class Output {
 public:
  // Writes all of bytes; false when they could not be written.
  virtual bool write(std::string_view bytes) = 0;

  // Writes all of each piece, in order; false when they could not be written.
  // An output that can hand the system several pieces in one call does so: a
  // file takes 60 MB in 60 KB pieces about twice as fast that way.
  virtual bool write_pieces(std::span<const std::string_view> pieces) {
    for (const std::string_view piece : pieces)
      if (!piece.empty() && !write(piece)) return false;
    return true;
  }

  // Writes the program's bytes before, then a text of the system's as the host
  // gives it (host::Host::error_text), then the program's bytes after: one text,
  // handed over in one piece where the output can. An output that converts the
  // program's bytes takes the system's text in the host's own form and shows it
  // from that, never by way of Windows-1251; by default it is Windows-1251 too.
  virtual bool write_with_system(std::string_view before, std::string_view system,
                                 std::string_view after) {
    std::array<char, 1024> joined;  // a message's line, in one write where it fits
    if (before.size() + system.size() + after.size() <= joined.size()) {
      char* end = std::copy(before.begin(), before.end(), joined.data());
      end = std::copy(system.begin(), system.end(), end);
      end = std::copy(after.begin(), after.end(), end);
      return write({joined.data(), static_cast<std::size_t>(end - joined.data())});
    }
    for (const std::string_view piece : {before, system, after})
      if (!piece.empty() && !write(piece)) return false;
    return true;
  }

  // Why the last write that failed did: the system's error number for it (errno,
  // or a Windows error code), which the host turns into text; 0 when not known.
  virtual int failure() const { return 0; }

 protected:
  ~Output() = default;
};

}  // namespace sweep::io
