#pragma once

// The byte streams of a Linux console: file descriptors 0, 1 and 2, read and
// written whole, waited on when non-blocking, retried when interrupted.

#include <cstddef>
#include <span>
#include <string_view>

#include "host/linux_charset.hpp"
#include "io/stream.hpp"

namespace sweep::host {

// Whether a failed read or write of fd may be tried again: it was interrupted
// by a signal, or fd is non-blocking and was not ready (ready: POLLIN or
// POLLOUT), in which case this waits until it is. Looks at errno.
bool may_retry(int fd, short ready);

// Writes all of bytes to fd, waiting and trying again as may_retry says; false
// when they could not be written, with errno saying why. Async-signal-safe.
bool write_all(int fd, std::string_view bytes);

// Standard input, or a file opened in its place. A failed read is remembered
// with the system's reason.
class FdInput final : public io::Input {
 public:
  FdInput() = default;
  FdInput(const FdInput&) = delete;
  FdInput& operator=(const FdInput&) = delete;
  ~FdInput();

  std::ptrdiff_t read(std::span<char> into) override;
  int failure() const override { return failure_; }
  // Reads the file at path in place of what it read; false, with errno saying
  // why, when it cannot be opened, or is a directory (EISDIR), which opens but
  // reads nothing.
  bool open(const char* path);

 private:
  int fd_ = 0;       // standard input, or the file it owns
  int failure_ = 0;  // the errno of the last failed read
};

// An output descriptor. It writes the bytes it is given as they are, or, once
// told a character set other than Windows-1251, converted from Windows-1251 to
// it; ASCII goes out unconverted either way, the set being told keeping it as
// it is. A text of the system's is taken in that set already, and goes out as
// it is. A failed write is remembered with the system's reason.
class FdOutput final : public io::Output {
 public:
  explicit FdOutput(int fd) : fd_(fd) {}
  FdOutput(const FdOutput&) = delete;
  FdOutput& operator=(const FdOutput&) = delete;

  bool write(std::string_view bytes) override;
  bool write_pieces(std::span<const std::string_view> pieces) override;
  bool write_with_system(std::string_view before, std::string_view system,
                         std::string_view after) override;
  int failure() const override { return failure_; }
  int fd() const { return fd_; }
  // False when the conversion to charset cannot be opened: the texts then go out in UTF-8.
  bool convert_to(const char* charset);

 private:
  bool put(std::string_view bytes);
  bool put(std::span<const std::string_view> pieces);

  // Adds Windows-1251 text to out (a Gathered), converted.
  template <class Out>
  bool add_text(Out& out, std::string_view bytes);

  // Converts text with no ASCII in it, handing the result to emit piece by piece.
  template <class Emit>
  bool convert(std::string_view windows1251, Emit&& emit) const;

  enum class Encoding { as_is, utf8, other };
  int fd_;
  int failure_ = 0;  // the errno of the last failed write
  Encoding encoding_ = Encoding::as_is;
  Conversion to_console_;  // from Windows-1251, with Encoding::other
};

}  // namespace sweep::host
