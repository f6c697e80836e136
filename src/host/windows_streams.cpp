#include "host/windows_streams.hpp"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "host/windows_console.hpp"

namespace sweep::host {

namespace {

// Through the runtime, in its text mode: "\n" goes out as "\r\n".
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const unsigned n = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 30));
    const int written = _write(fd, bytes.data(), n);
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The Windows error code of a failed read or write (otherwise: ERROR_READ_FAULT
// or ERROR_WRITE_FAULT) through the runtime. The runtime keeps the system's own;
// one it found itself (a descriptor that is not open) has none, and gets the
// code that says the same.
int runtime_failure(int otherwise) {
  if (_doserrno != 0) return static_cast<int>(_doserrno);
  return errno == EBADF ? ERROR_INVALID_HANDLE : otherwise;
}

}  // namespace

FdInput::~FdInput() {
  if (fd_ != 0) _close(fd_);
}

int FdInput::open(const wchar_t* path) {
  // Shared as a file another program may be writing or replacing stays readable.
  HANDLE const file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  // In the runtime's text mode, as standard input is read when redirected.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_TEXT);
  if (fd < 0) {
    CloseHandle(file);
    return ERROR_TOO_MANY_OPEN_FILES;  // the runtime's table of descriptors is full
  }
  if (fd_ != 0) _close(fd_);
  fd_ = fd;
  return 0;
}

std::ptrdiff_t FdInput::read(std::span<char> into) {
  if (void* const console = console_of(fd_)) return read_console(console, into);
  // Text mode: CR LF comes in as "\n", and Ctrl+Z ends the input.
  const unsigned n = static_cast<unsigned>(std::min<std::size_t>(into.size(), 1u << 30));
  _doserrno = 0;
  const int got = _read(fd_, into.data(), n);
  if (got < 0) failure_ = runtime_failure(ERROR_READ_FAULT);
  return got;
}

// What the console gives, a line at a time, as UTF-8, with the text mode's
// rules: CR LF as "\n", and Ctrl+Z the end of the input.
std::ptrdiff_t FdInput::read_console(void* console, std::span<char> into) {
  while (handed_ == pending_.size()) {
    if (ended_) return 0;
    std::array<wchar_t, 1024> wide;
    std::size_t n = 0;
    if (high_ != 0) wide[n++] = std::exchange(high_, 0);
    DWORD got = 0;
    if (!ReadConsoleW(console, wide.data() + n, static_cast<DWORD>(wide.size() - n), &got,
                      nullptr)) {
      failure_ = static_cast<int>(GetLastError());
      return -1;
    }
    if (got == 0) return 0;  // as the runtime has it
    n += got;
    if (const wchar_t* z = std::find(wide.data(), wide.data() + n, L'\x1A'); z != wide.data() + n) {
      n = static_cast<std::size_t>(z - wide.data());
      ended_ = true;
    } else if (IS_HIGH_SURROGATE(wide[n - 1])) {
      high_ = wide[--n];
    }
    to_utf8({wide.data(), n}, pending_);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < pending_.size(); ++i)
      if (!(pending_[i] == '\r' && i + 1 < pending_.size() && pending_[i + 1] == '\n'))
        pending_[kept++] = pending_[i];
    pending_.resize(kept);
    handed_ = 0;
  }
  const std::size_t n = std::min(into.size(), pending_.size() - handed_);
  std::copy_n(pending_.data() + handed_, n, into.data());
  handed_ += n;
  return static_cast<std::ptrdiff_t>(n);
}

bool FdOutput::write(std::string_view bytes) {
  if (void* const console = console_of(fd_)) {
    if (write_console(console, bytes)) return true;
    failure_ = static_cast<int>(GetLastError());
    return false;
  }
  _doserrno = 0;
  if (write_all(fd_, bytes)) return true;
  failure_ = runtime_failure(ERROR_WRITE_FAULT);
  return false;
}

}  // namespace sweep::host
