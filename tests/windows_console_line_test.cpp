// The Windows progress line on a console window that is made narrower while the
// line is on it. Run on a console (wine gives a program started on a terminal
// one); elsewhere it fails, as there is no window to change.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "cp1251.hpp"
#include "host/windows_console_line.hpp"
#include "recorder.hpp"

namespace sweep::testing {
namespace {

// The console of standard error made `columns` wide, window and buffer both,
// as a console that wraps its text at the window's width has them.
bool make_window(HANDLE console, SHORT columns) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(console, &info)) return false;
  const SHORT rows = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top);
  const SMALL_RECT window{0, 0, static_cast<SHORT>(columns - 1), rows};
  const COORD buffer{columns, info.dwSize.Y};
  // A window never wider than its buffer: the one that shrinks goes first.
  if (columns < info.dwSize.X)
    return SetConsoleWindowInfo(console, TRUE, &window) &&
           SetConsoleScreenBufferSize(console, buffer);
  return SetConsoleScreenBufferSize(console, buffer) &&
         SetConsoleWindowInfo(console, TRUE, &window);
}

// Each rewrite and erase after the window was made 10 columns wide keeps within
// the 9 columns a line may take there, over the 15 of the line shown before.
TEST(ConsoleLine, KeepsWithinAWindowMadeNarrower) {
  const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  ASSERT_TRUE(GetConsoleMode(console, &mode)) << "standard error is no console";
  const std::string shown = cp1251("Вычислено: 55 %");
  const struct {
    const char* what;
    std::string then;  // what is shown after the change; empty: the line is erased
    std::string bytes;
  } cases[] = {
      {"rewritten", "56 %", "\r56 %     "},
      {"erased", "", "\r         \r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // What the line writes and sees while the window is narrow; checked once the
    // window is wide again, where the test's own report has room.
    Recorder err;
    host::ConsoleLine line(err);
    std::size_t width = 0;
    bool changed = make_window(console, 40) && line.show(shown) && make_window(console, 10);
    if (changed) {
      width = line.width();
      err.bytes.clear();
      changed = c.then.empty() ? line.erase() : line.show(c.then);
    }
    const std::string bytes = err.bytes;
    line.erase();
    ASSERT_TRUE(make_window(console, 80));
    ASSERT_TRUE(changed) << "the window was not changed, or the line not written";
    EXPECT_EQ(width, 9u);
    EXPECT_EQ(bytes, c.bytes);
  }
}

}  // namespace
}  // namespace sweep::testing
