/*
 * Streams ask console_of where a descriptor leads, and only a console takes the wide-character
 * path: write_console widens outgoing bytes, while to_utf8 narrows what was read. No state is kept
 * between calls.
 */
#include "host/windows_console.hpp"

#include <windows.h>

#include <io.h>

#include <algorithm>
#include <array>

namespace sweep::host {

namespace {

constexpr UINT kWindows1251 = 1251;

}  // namespace

void* console_of(int fd) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the runtime hands handles over as integers.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode;
  // The mode is discarded: the query succeeds only on a console handle.
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

bool write_console(void* console, std::string_view windows1251) {
  std::array<wchar_t, 4096> wide;
  while (!windows1251.empty()) {
    // One byte is one character in this set, so a cut anywhere splits none: 5000 bytes go as 4096,
    // then 904.
    const int n = static_cast<int>(std::min(windows1251.size(), wide.size()));
    const int chars = MultiByteToWideChar(kWindows1251, 0, windows1251.data(), n, wide.data(),
                                          static_cast<int>(wide.size()));
    for (const wchar_t* at = wide.data(); at < wide.data() + chars;) {
      DWORD written = 0;
      // A call may take only part; zero written counts as failure, or the loop would never end.
      if (!WriteConsoleW(console, at, static_cast<DWORD>(wide.data() + chars - at), &written,
                         nullptr) ||
          written == 0)
        return false;
      at += written;
    }
    windows1251.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void to_utf8(std::wstring_view wide, std::string& utf8) {
  // A UTF-16 unit takes three bytes of UTF-8 at most, a pair of them four.
  utf8.resize(3 * wide.size());
  // Cut to the bytes produced; empty input yields 0 and leaves utf8 empty.
  utf8.resize(static_cast<std::size_t>(
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                          static_cast<int>(utf8.size()), nullptr, nullptr)));
}

}  // namespace sweep::host
