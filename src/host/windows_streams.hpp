#pragma once

// The byte streams of a Windows console: the C runtime's descriptors 0, 1 and
// 2. A console window is read and written through its wide-character interface
// (windows_console.hpp); files and pipes through the runtime, in its text mode.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "io/stream.hpp"

namespace sweep::host {

// Standard input, or a file opened in its place. A console is read through its wide-character
// interface and handed over as UTF-8, so that what was typed can be quoted whatever the console's
// code page; anything else through the runtime, in its text mode. Either way CR LF comes in as
// "\n", and Ctrl+Z ends the input. A failed read is remembered with its Windows error code.
class FdInput final : public io::Input {
 public:
  FdInput() = default;
  FdInput(const FdInput&) = delete;
  FdInput& operator=(const FdInput&) = delete;
  ~FdInput();

  std::ptrdiff_t read(std::span<char> into) override;
  int failure() const override { return failure_; }
  int fd() const { return fd_; }
  // Reads the file at path in place of what it read, as redirected input is
  // read; returns 0, or the Windows error code of why it cannot be opened.
  int open(const wchar_t* path);

 private:
  std::ptrdiff_t read_console(void* console, std::span<char> into);

  int fd_ = 0;  // standard input, or the file it owns
  int failure_ = 0;
  std::string pending_;     // read from the console, not handed over yet
  std::size_t handed_ = 0;  // of pending_
  bool ended_ = false;      // Ctrl+Z was typed
  wchar_t high_ = 0;        // the first half of a surrogate pair whose second is still to come
};

// An output descriptor, which takes Windows-1251 bytes: a console window shows
// the characters they stand for, a file or pipe gets the bytes, each "\n" as
// "\r\n". A failed write is remembered with its Windows error code.
class FdOutput final : public io::Output {
 public:
  explicit FdOutput(int fd) : fd_(fd) {}
  bool write(std::string_view bytes) override;
  int failure() const override { return failure_; }

 private:
  int fd_;
  int failure_ = 0;
};

}  // namespace sweep::host
