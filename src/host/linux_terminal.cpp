#include "host/linux_terminal.hpp"

#include "host/line_bytes.hpp"
#include "host/linux_signals.hpp"
#include "host/linux_streams.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>

namespace sweep::host {

bool in_foreground(int fd) {
  return tcgetpgrp(fd) == getpgrp();
}

namespace {

// The progress line -------------------------------------------------------

// The line's state, which its handler shares (see the header for the design).
constexpr std::array<int, 4> kEnding{SIGINT, SIGQUIT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t line_columns = 0;  // of the line on screen; 0: none
pthread_t line_owner;                         // the thread that writes the line
bool line_handled = false;                    // the handlers below are set

// The ending signals and SIGTTOU: held back in the thread that writes the line
// while it does, and in the handler.
sigset_t line_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kEnding)
    sigaddset(&set, sig);
  sigaddset(&set, SIGTTOU);
  return set;
}

// TerminalLine::width(), for the handler too. Async-signal-safe: ioctl is a
// bare system call.
std::size_t window_columns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 79;
  return std::size_t{size.ws_col} - 1;
}

// The columns of the line on screen that the window still shows: a window made
// narrower has cut the line, and a space beyond would wrap onto the next row.
std::size_t columns_shown() {
  return std::min(static_cast<std::size_t>(line_columns), window_columns());
}

// The line erased, straight on standard error: ASCII is the same in every
// character set a terminal takes. Async-signal-safe.
bool write_blank() {
  return write_all(STDERR_FILENO, blank_line(columns_shown()).view());
}

void on_ending_with_line(int sig) {
  const int saved_errno = errno;
  if (pthread_equal(pthread_self(), line_owner) == 0) {
    pthread_kill(line_owner, sig);  // taken there once the line is whole
    errno = saved_errno;
    return;
  }
  if (line_columns > 0 && in_foreground(STDERR_FILENO)) write_blank();
  line_columns = 0;
  end_by(sig);
}

// Sets the ending signals' handler (on) or gives them back their actions. One
// ignored from the start stays so.
void handle_ending(bool on) {
  if (line_handled == on) return;
  for (const int sig : kEnding) {
    if (on) {
      handle_signal(sig, on_ending_with_line, line_signals(), WhenIgnored::stays);
    } else {
      restore_signal(sig, on_ending_with_line);
    }
  }
  line_handled = on;
}

}  // namespace

TerminalLine::TerminalLine(FdOutput& err) : err_(err) {
  line_owner = pthread_self();
}

std::size_t TerminalLine::width() {
  return window_columns();
}

bool TerminalLine::show(std::string_view text) {
  const SignalsHeld held(line_signals());
  if (failed_) return false;
  if (!in_foreground(STDERR_FILENO)) return true;  // perhaps later, back in the foreground
  // Over the line before, and as far as it went when it was longer, within the
  // window as it is now.
  const LineBytes line = over_line(text, columns_shown());
  handle_ending(true);
  if (!err_.write(line.view())) {
    failed_ = true;
    line_columns = 0;
    handle_ending(false);
    return false;
  }
  line_columns = static_cast<std::sig_atomic_t>(std::min(text.size(), kLongestLine));
  return true;
}

bool TerminalLine::erase() {
  const SignalsHeld held(line_signals());
  bool erased = true;
  if (line_columns > 0 && in_foreground(STDERR_FILENO)) erased = write_blank();
  line_columns = 0;
  handle_ending(false);
  return erased;
}

namespace {

// The wait for a key ------------------------------------------------------

// The pause and its signal handlers share these. The handlers make only
// async-signal-safe calls, and keep errno as they found it.
termios user_mode;                       // the terminal's mode before the pause
termios key_mode;                        // one key, no echo
volatile std::sig_atomic_t pausing = 0;  // the pause holds the terminal

void set_mode(const termios& mode, int when) {
  if (pausing != 0 && in_foreground(STDIN_FILENO)) tcsetattr(STDIN_FILENO, when, &mode);
}

// A signal whose default action ends the process: the user's mode first, then
// that action, so the process ends as the signal says.
void on_ending(int sig) {
  set_mode(user_mode, TCSANOW);
  end_by(sig);
}

// Ctrl+Z, or the terminal read or set from the background: the user's mode
// for the shell while the process is stopped, the pause's mode once it goes on.
void on_stop(int sig) {
  const int saved_errno = errno;
  set_mode(user_mode, TCSANOW);
  stop_by(sig);
  set_mode(key_mode, TCSAFLUSH);
  errno = saved_errno;
}

// Continued (after a stop of any kind, SIGSTOP too): the pause's mode again,
// whatever the shell set meanwhile; keys typed before were not meant for it.
void on_continue(int) {
  const int saved_errno = errno;
  set_mode(key_mode, TCSAFLUSH);
  errno = saved_errno;
}

// What the pause does on a signal: nothing for those whose default is to do
// nothing, and for SIGKILL and SIGSTOP, which cannot be caught.
SignalHandler handler_for(int sig) {
  switch (sig) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
      return nullptr;
    case SIGCONT:
      return on_continue;
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
      return on_stop;
    default:
      return on_ending;
  }
}

}  // namespace

void wait_for_key() {
  if (tcgetattr(STDIN_FILENO, &user_mode) != 0) return;
  key_mode = user_mode;
  key_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  key_mode.c_cc[VMIN] = 1;
  key_mode.c_cc[VTIME] = 0;

  // The handlers are set and the mode changed with the signals held back, so
  // that none finds them half done. A signal ignored from the start stays so,
  // but SIGCONT, whose handler only sets the pause's mode again.
  sigset_t handled;
  sigemptyset(&handled);
  for (int sig = 1; sig < NSIG; ++sig)
    if (handler_for(sig) != nullptr) sigaddset(&handled, sig);
  sigset_t none;
  sigemptyset(&none);
  bool raw = false;
  {
    const SignalsHeld held(handled);
    for (int sig = 1; sig < NSIG; ++sig)
      if (const SignalHandler handler = handler_for(sig))
        handle_signal(sig, handler, none,
                      handler == on_continue ? WhenIgnored::handled : WhenIgnored::stays);
    pausing = 1;
    // Keys typed before the prompt don't count.
    raw = tcsetattr(STDIN_FILENO, TCSAFLUSH, &key_mode) == 0;
  }

  if (raw) {
    char key;
    while (::read(STDIN_FILENO, &key, 1) < 0 && may_retry(STDIN_FILENO, POLLIN)) {
    }
  }

  // What came meanwhile is taken once the thread's mask is as it was before.
  const SignalsHeld held(handled);
  if (raw && in_foreground(STDIN_FILENO)) {
    tcflush(STDIN_FILENO, TCIFLUSH);  // the rest of a key that sends several bytes
    tcsetattr(STDIN_FILENO, TCSANOW, &user_mode);
  }
  pausing = 0;
  for (int sig = 1; sig < NSIG; ++sig)
    if (const SignalHandler handler = handler_for(sig)) restore_signal(sig, handler);
}

}  // namespace sweep::host
