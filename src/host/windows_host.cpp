#include "host/windows_host.hpp"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "format/windows1251.hpp"
#include "host/line_bytes.hpp"
#include "machine/cores.hpp"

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

// The Windows error code of a failed read or write (otherwise: ERROR_READ_FAULT
// or ERROR_WRITE_FAULT) through the runtime. The runtime keeps the system's own;
// one it found itself (a descriptor that is not open) has none, and gets the
// code that says the same.
int runtime_failure(int otherwise) {
  if (_doserrno != 0) return static_cast<int>(_doserrno);
  return errno == EBADF ? ERROR_INVALID_HANDLE : otherwise;
}

}  // namespace

std::ptrdiff_t WindowsHost::FdInput::read(std::span<char> into) {
  if (const HANDLE console = console_of(0)) return read_console(console, into);
  // Text mode: CR LF comes in as "\n", and Ctrl+Z ends the input.
  const unsigned n = static_cast<unsigned>(std::min<std::size_t>(into.size(), 1u << 30));
  _doserrno = 0;
  const int got = _read(0, into.data(), n);
  if (got < 0) failure_ = runtime_failure(ERROR_READ_FAULT);
  return got;
}

// What the console gives, a line at a time, as UTF-8, with the text mode's
// rules: CR LF as "\n", and Ctrl+Z the end of the input.
std::ptrdiff_t WindowsHost::FdInput::read_console(void* console, std::span<char> into) {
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
    pending_.resize(3 * n);
    pending_.resize(static_cast<std::size_t>(
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(n), pending_.data(),
                            static_cast<int>(pending_.size()), nullptr, nullptr)));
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

bool WindowsHost::FdOutput::write(std::string_view bytes) {
  if (const HANDLE console = console_of(fd_)) {
    if (write_console(console, bytes)) return true;
    failure_ = static_cast<int>(GetLastError());
    return false;
  }
  _doserrno = 0;
  if (write_all(fd_, bytes)) return true;
  failure_ = runtime_failure(ERROR_WRITE_FAULT);
  return false;
}

void WindowsHost::set_locale() {
  std::setlocale(LC_ALL, "Russian");  // NOLINT(concurrency-mt-unsafe): once, before any thread
}

ProgressLine* WindowsHost::progress_line() {
  return console_of(2) != nullptr && console_of(1) == nullptr ? &line_ : nullptr;
}

namespace {

// The line and its lock, for the control handler.
std::mutex line_lock;
ConsoleLine* handled_line = nullptr;

// Ctrl+C, Ctrl+Break, the window closed: the line erased, then the next
// handler, the system's, ends the process.
BOOL WINAPI on_control(DWORD) {
  if (handled_line != nullptr) handled_line->end();
  return FALSE;
}

}  // namespace

std::size_t ConsoleLine::width() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const HANDLE console = console_of(2);
  if (console == nullptr || !GetConsoleScreenBufferInfo(console, &info)) return 79;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
}

bool ConsoleLine::show(std::string_view text) {
  const std::lock_guard lock(line_lock);
  if (ended_) return false;
  if (!handled_) {
    handled_line = this;
    handled_ = SetConsoleCtrlHandler(on_control, TRUE) != 0;
  }
  // Over the line before as far as the window, perhaps made narrower since, still shows it.
  const LineBytes line = over_line(text, std::min(columns_, width()));
  columns_ = std::min(text.size(), kLongestLine);
  return err_.write(line.view());
}

bool ConsoleLine::erase() {
  const std::lock_guard lock(line_lock);
  if (handled_) SetConsoleCtrlHandler(on_control, FALSE);
  handled_ = false;
  return erase_locked();
}

void ConsoleLine::end() {
  const std::lock_guard lock(line_lock);
  erase_locked();
  ended_ = true;
}

bool ConsoleLine::erase_locked() {
  if (columns_ == 0) return true;
  const LineBytes blank = blank_line(std::min(columns_, width()));
  columns_ = 0;
  return err_.write(blank.view());
}

bool WindowsHost::memory_holds(std::uint64_t bytes) {
  // Beyond the machine's memory the run would crawl through the page file; beyond
  // the process's address space the allocation fails anyway.
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return true;  // unknown: the allocation decides
  return bytes <= status.ullTotalPhys && bytes <= status.ullTotalVirtual;
}

unsigned WindowsHost::cores() {
  return std::max(1U, machine::Cores::of_calling_thread().count());
}

bool WindowsHost::interactive_input() {
  return console_of(0) != nullptr;
}

void WindowsHost::input_began(bool utf8_marked) {
  // Read from a console, the input comes as UTF-8 (see FdInput); redirected input
  // is taken as Windows-1251, as the program writes it, unless it is marked.
  typed_utf8_ = utf8_marked || console_of(0) != nullptr;
}

std::string WindowsHost::typed_text(std::string_view typed) {
  return typed_utf8_ ? format::utf8_to_windows1251(typed) : std::string(typed);
}

std::span<const char* const> WindowsHost::arguments(std::span<const char* const> argv) {
  int count = 0;
  const std::unique_ptr<wchar_t*, decltype(&LocalFree)> wide(
      CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
  if (!wide) return argv;
  try {
    arguments_.clear();
    for (int i = 1; i < count; ++i) {  // past the program's name
      const wchar_t* const arg = wide.get()[i];
      const int length = static_cast<int>(std::wcslen(arg));
      const int n = WideCharToMultiByte(CP_UTF8, 0, arg, length, nullptr, 0, nullptr, nullptr);
      std::string& utf8 = arguments_.emplace_back(static_cast<std::size_t>(n), '\0');
      WideCharToMultiByte(CP_UTF8, 0, arg, length, utf8.data(), n, nullptr, nullptr);
    }
    argument_pointers_.clear();
    for (const std::string& a : arguments_)
      argument_pointers_.push_back(a.c_str());
  } catch (const std::bad_alloc&) {
    return argv;  // what main was given will do
  }
  utf8_arguments_ = true;
  return argument_pointers_;
}

std::string WindowsHost::argument_text(std::string_view argument) {
  if (utf8_arguments_) return format::utf8_to_windows1251(argument);
  return std::string(argument);  // the system's code page: Windows-1251 on a Russian system
}

std::string WindowsHost::error_text(int failure) {
  // The system's text in the user's language, as UTF-8 for the one conversion
  // to Windows-1251, on one line and without its closing full stop.
  std::array<wchar_t, 512> wide;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(failure), 0, wide.data(),
                           static_cast<DWORD>(wide.size()), nullptr);
  while (n > 0 && (wide[n - 1] == L'\r' || wide[n - 1] == L'\n' || wide[n - 1] == L' ' ||
                   wide[n - 1] == L'.'))
    --n;
  if (n == 0) return {};  // a code the system has no text for
  std::replace_if(
      wide.begin(), wide.begin() + n, [](wchar_t c) { return c == L'\r' || c == L'\n'; }, L' ');
  std::string utf8(3 * n, '\0');
  utf8.resize(static_cast<std::size_t>(
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(n), utf8.data(),
                          static_cast<int>(utf8.size()), nullptr, nullptr)));
  return format::utf8_to_windows1251(utf8);
}

bool WindowsHost::pause(std::string_view, io::Output&) {
  // The command processor writes a prompt of its own, after what the run wrote.
  std::system("pause");  // NOLINT(concurrency-mt-unsafe): the run's own work is done
  return true;
}

}  // namespace sweep::host
