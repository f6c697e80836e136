#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace sweep::io {

// Where the console's input bytes come from.
class Input {
 public:
  // Reads what is available, at least one byte, waiting only when nothing is.
  // Returns the number of bytes read, 0 at the end of the input, -1 on an error.
  virtual std::ptrdiff_t read(std::span<char> into) = 0;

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

  // Why the last write that failed did: the system's error number for it (errno,
  // or a Windows error code), which the host turns into text; 0 when not known.
  virtual int failure() const { return 0; }

 protected:
  ~Output() = default;
};

}  // namespace sweep::io
