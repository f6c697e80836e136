#include "host/windows_host.hpp"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <io.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdlib>

namespace sweep::host {

namespace {

constexpr UINT kWindows1251 = 1251;

// The console behind a descriptor, or nothing when it goes to a file or a pipe.
HANDLE console_of(int fd) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the runtime hands handles over as integers.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// Windows-1251 bytes on a console window, as the characters they stand for.
bool write_console(HANDLE console, std::string_view bytes) {
  std::array<wchar_t, 4096> wide;
  while (!bytes.empty()) {
    const int n = static_cast<int>(std::min(bytes.size(), wide.size()));
    const int chars = MultiByteToWideChar(kWindows1251, 0, bytes.data(), n, wide.data(),
                                          static_cast<int>(wide.size()));
    for (const wchar_t* at = wide.data(); at < wide.data() + chars;) {
      DWORD written = 0;
      if (!WriteConsoleW(console, at, static_cast<DWORD>(wide.data() + chars - at), &written,
                         nullptr) ||
          written == 0)
        return false;
      at += written;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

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

}  // namespace

std::ptrdiff_t WindowsHost::FdInput::read(std::span<char> into) {
  // Text mode: CR LF comes in as "\n", and Ctrl+Z typed at a console ends the input.
  const unsigned n = static_cast<unsigned>(std::min<std::size_t>(into.size(), 1u << 30));
  return _read(0, into.data(), n);
}

bool WindowsHost::FdOutput::write(std::string_view bytes) {
  if (const HANDLE console = console_of(fd_)) return write_console(console, bytes);
  return write_all(fd_, bytes);
}

void WindowsHost::set_locale() {
  std::setlocale(LC_ALL, "Russian");  // NOLINT(concurrency-mt-unsafe): once, before any thread
}

bool WindowsHost::shows_progress() {
  return console_of(2) != nullptr && console_of(1) == nullptr;
}

bool WindowsHost::memory_holds(std::uint64_t bytes) {
  // Beyond the machine's memory the run would crawl through the page file; beyond
  // the process's address space the allocation fails anyway.
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return true;  // unknown: the allocation decides
  return bytes <= status.ullTotalPhys && bytes <= status.ullTotalVirtual;
}

std::string WindowsHost::typed_text(std::string_view typed) {
  // Typed at a console, the bytes are in its input code page; redirected input
  // is taken as Windows-1251, as the program writes it.
  const UINT code_page = console_of(0) ? GetConsoleCP() : kWindows1251;
  if (code_page == kWindows1251 || typed.empty()) return std::string(typed);
  const int size = static_cast<int>(typed.size());
  std::wstring wide(typed.size(), L'\0');
  wide.resize(static_cast<std::size_t>(
      MultiByteToWideChar(code_page, 0, typed.data(), size, wide.data(), size)));
  std::string text(wide.size() * 2, '\0');
  text.resize(static_cast<std::size_t>(
      WideCharToMultiByte(kWindows1251, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                          static_cast<int>(text.size()), "?", nullptr)));
  return text;
}

bool WindowsHost::pause(std::string_view, io::Output&) {
  // The command processor writes a prompt of its own, after what the run wrote.
  std::system("pause");  // NOLINT(concurrency-mt-unsafe): the run's own work is done
  return true;
}

}  // namespace sweep::host
