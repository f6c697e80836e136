#include "host/windows_console_line.hpp"

#include <windows.h>

#include <algorithm>
#include <mutex>

#include "host/line_bytes.hpp"
#include "host/windows_console.hpp"
#include "machine/sync.hpp"

namespace sweep::host {

namespace {

// The line and its lock, for the control handler. The machine's lock, which
// cannot fail: a std::mutex of MinGW's allocates at its first lock, and throws
// where memory has run out, which ends the process.
machine::Lock line_lock;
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
  void* const console = console_of(2);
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

}  // namespace sweep::host
