#include "host/windows_host.hpp"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "format/windows1251.hpp"
#include "host/windows_console.hpp"
#include "machine/cores.hpp"

namespace sweep::host {

void WindowsHost::set_locale() {
  std::setlocale(LC_ALL, "Russian");  // NOLINT(concurrency-mt-unsafe): once, before any thread
}

ProgressLine* WindowsHost::progress_line() {
  return console_of(2) != nullptr && console_of(1) == nullptr ? &line_ : nullptr;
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
  return console_of(in_.fd()) != nullptr;
}

int WindowsHost::wide_path(const char* path, std::wstring& wide) const {
  const UINT page = utf8_arguments_ ? CP_UTF8 : CP_ACP;
  const int length = MultiByteToWideChar(page, 0, path, -1, nullptr, 0);
  if (length <= 0) return static_cast<int>(GetLastError());
  try {
    wide.resize(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  MultiByteToWideChar(page, 0, path, -1, wide.data(), length);
  wide.pop_back();  // the terminating null, which c_str() gives
  return 0;
}

bool WindowsHost::open_problem(const char* path, int& failure) {
  std::wstring wide;
  failure = wide_path(path, wide);
  if (failure != 0) return false;
  failure = in_.open(wide.c_str());
  if (failure != 0) return false;
  problem_ = path;
  return true;
}

io::Output* WindowsHost::create_whole_file(const char* path, int& failure) {
  std::wstring wide;
  failure = wide_path(path, wide);
  if (failure != 0) return nullptr;
  return whole_.create(std::move(wide), failure);
}

void WindowsHost::input_began(bool utf8_marked) {
  // Read from a console, the input comes as UTF-8 (see FdInput); redirected input
  // and a file are taken as Windows-1251, as the program writes it, unless marked.
  typed_utf8_ = utf8_marked || interactive_input();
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
    for (int i = 1; i < count; ++i)  // past the program's name
      to_utf8(wide.get()[i], arguments_.emplace_back());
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
  std::string utf8;
  to_utf8({wide.data(), n}, utf8);
  return format::utf8_to_windows1251(utf8);
}

bool WindowsHost::output_is_terminal() {
  return console_of(1) != nullptr;
}

namespace {

// Waits until a key is pressed on the console: the key's release, a modifier
// alone, the mouse and the window's changes pass.
void wait_for_key(HANDLE console) {
  for (;;) {
    INPUT_RECORD record{};
    DWORD read = 0;
    if (!ReadConsoleInputW(console, &record, 1, &read)) return;  // nothing to wait on
    if (read == 0 || record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    switch (record.Event.KeyEvent.wVirtualKeyCode) {
      case VK_SHIFT:
      case VK_CONTROL:
      case VK_MENU:
      case VK_CAPITAL:
      case VK_NUMLOCK:
      case VK_SCROLL:
      case VK_LWIN:
      case VK_RWIN:
        continue;
      default:
        return;
    }
  }
}

}  // namespace

bool WindowsHost::pause(std::string_view prompt, io::Output&) {
  // The prompt where a key would be pressed, and none in the output, which
  // keeps one character set: where standard output is not a console, but a
  // console is there.
  void* screen = nullptr;
  HANDLE opened = INVALID_HANDLE_VALUE;
  if (!output_is_terminal()) {
    screen = console_of(2);
    if (screen == nullptr) {
      opened = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
      if (opened != INVALID_HANDLE_VALUE) screen = opened;
    }
  }
  if (screen == nullptr) {
    // The command processor writes a prompt of its own, after what the run wrote.
    std::system("pause");  // NOLINT(concurrency-mt-unsafe): the run's own work is done
    return true;
  }
  write_console(screen, prompt);
  if (void* const keys = console_of(0); keys != nullptr) {
    wait_for_key(keys);
  } else {
    // The wait the command processor's pause makes on a redirected input, its
    // prompt left out.
    std::system("pause >nul");  // NOLINT(concurrency-mt-unsafe): the run's own work is done
  }
  write_console(screen, "\n");
  if (opened != INVALID_HANDLE_VALUE) CloseHandle(opened);
  return true;
}

}  // namespace sweep::host
