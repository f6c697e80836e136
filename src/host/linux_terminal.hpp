#pragma once

// The terminal of a Linux console: whether the process may use it, the line
// that says how far a long run is, and the wait for one key at the end of a run.
//
// The wait assumes one thread: it changes the terminal's mode and the process's
// signal actions (through linux_signals.hpp, as the line does), and its
// handlers, which make only async-signal-safe calls, share state with it.
//
// The progress line is written by one thread, the one that made it, while
// worker threads run beside it. While a line is on screen, SIGINT, SIGQUIT,
// SIGTERM and SIGHUP (each unless the process was started with it ignored) have a handler
// that erases the line and then ends the process by that signal's default
// action. The line and its state are touched only by the owning thread, and
// only with those signals held back in it; a handler that runs on another
// thread sends the signal on to the owner and returns, so the owner takes it
// once it holds the signals no more, with the line on screen whole or not at
// all. The handler makes only async-signal-safe calls. The line is written only
// while the process is in the foreground of the terminal of standard error, with
// SIGTTOU held back as well, so that a write the job control has just sent to
// the background goes through rather than stopping the process.

#include <cstddef>
#include <string_view>

#include "host/host.hpp"
#include "host/linux_streams.hpp"

namespace sweep::host {

// Whether this process is in the foreground process group of the terminal on
// fd: only then may it set the terminal's mode or write there without being
// stopped for it (SIGTTOU) or disturbing another job. A terminal that is not the
// process's controlling terminal has no foreground for it: false.
bool in_foreground(int fd);

// The progress line on the terminal of standard error, written through err
// (which converts the texts to the terminal's character set). One a process.
class TerminalLine final : public ProgressLine {
 public:
  explicit TerminalLine(FdOutput& err);
  TerminalLine(const TerminalLine&) = delete;
  TerminalLine& operator=(const TerminalLine&) = delete;

  // The window's width less one column: a line that reaches the last column
  // wraps at once on some terminals. 80 columns where the width is not known.
  std::size_t width() override;
  // Writes nothing, and returns true, while the process is in the background.
  // Each rewrite and erase keeps within the window's width at that moment.
  bool show(std::string_view text) override;
  bool erase() override;

 private:
  FdOutput& err_;
  bool failed_ = false;
};

// Waits for one key press on the terminal on standard input, without Enter and
// without echo. Every signal that would stop or end the process meanwhile gives
// the terminal the user's mode first, but one the process was started with
// ignored, which stays ignored.
void wait_for_key();

}  // namespace sweep::host
