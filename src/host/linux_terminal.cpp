#include "host/linux_terminal.hpp"

#include "host/line_bytes.hpp"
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

// Ends the process by sig's default action, from within sig's handler: sig is
// held back until the handler returns, and then delivered.
void end_by(int sig) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(sig, &default_action, nullptr);
  raise(sig);
}

// The progress line -------------------------------------------------------

// The line's state, which its handler shares (see the header for the design).
constexpr std::array<int, 4> kEnding{SIGINT, SIGQUIT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t line_columns = 0;  // of the line on screen; 0: none
pthread_t line_owner;                         // the thread that writes the line
bool line_handled = false;                    // the handlers below are set
std::array<struct sigaction, kEnding.size()> line_previous{};
std::array<bool, kEnding.size()> line_replaced{};

sigset_t line_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kEnding)
    sigaddset(&set, sig);
  sigaddset(&set, SIGTTOU);
  return set;
}

// The ending signals and SIGTTOU held back in this thread while it lives.
class Held {
 public:
  Held() {
    const sigset_t held = line_signals();
    pthread_sigmask(SIG_BLOCK, &held, &mask_);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { pthread_sigmask(SIG_SETMASK, &mask_, nullptr); }

 private:
  sigset_t mask_{};
};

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

// Sets the ending signals' handler (on) or gives them back their actions.
void handle_ending(bool on) {
  if (line_handled == on) return;
  for (std::size_t i = 0; i < kEnding.size(); ++i) {
    const int sig = kEnding[i];
    if (!on) {
      if (line_replaced[i]) sigaction(sig, &line_previous[i], nullptr);
      continue;
    }
    line_replaced[i] = false;
    if (sigaction(sig, nullptr, &line_previous[i]) != 0) continue;
    if ((line_previous[i].sa_flags & SA_SIGINFO) == 0 && line_previous[i].sa_handler == SIG_IGN)
      continue;  // ignored from the start: it stays so
    struct sigaction action {};
    action.sa_handler = on_ending_with_line;
    action.sa_mask = line_signals();
    line_replaced[i] = sigaction(sig, &action, nullptr) == 0;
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
  const Held held;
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
  const Held held;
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
termios user_mode;                              // the terminal's mode before the pause
termios key_mode;                               // one key, no echo
volatile std::sig_atomic_t pausing = 0;         // the pause holds the terminal
std::array<struct sigaction, NSIG> previous{};  // the actions the pause replaced
std::array<bool, NSIG> replaced{};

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
  struct sigaction ours {};
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(sig, &default_action, &ours);
  raise(sig);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, sig);
  pthread_sigmask(SIG_UNBLOCK, &just, nullptr);  // the process stops here until continued
  pthread_sigmask(SIG_BLOCK, &just, nullptr);
  sigaction(sig, &ours, nullptr);
  // The same for a process group with no shell to continue it, whose stop the
  // kernel discards: the pause goes on at once.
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
using Handler = void (*)(int);
Handler handler_for(int sig) {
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
  // that none finds them half done.
  sigset_t handled;
  sigemptyset(&handled);
  for (int sig = 1; sig < NSIG; ++sig)
    if (handler_for(sig) != nullptr) sigaddset(&handled, sig);
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, &handled, &mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    const auto i = static_cast<std::size_t>(sig);
    replaced[i] = false;
    const Handler handler = handler_for(sig);
    if (handler == nullptr || sigaction(sig, nullptr, &previous[i]) != 0) continue;
    if (previous[i].sa_handler == SIG_IGN && handler != on_continue) continue;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    replaced[i] = sigaction(sig, &action, nullptr) == 0;  // some are the C library's own
  }
  pausing = 1;
  // Keys typed before the prompt don't count.
  const bool raw = tcsetattr(STDIN_FILENO, TCSAFLUSH, &key_mode) == 0;
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);

  if (raw) {
    char key;
    while (::read(STDIN_FILENO, &key, 1) < 0 && may_retry(STDIN_FILENO, POLLIN)) {
    }
  }

  pthread_sigmask(SIG_BLOCK, &handled, nullptr);
  if (raw && in_foreground(STDIN_FILENO)) {
    tcflush(STDIN_FILENO, TCIFLUSH);  // the rest of a key that sends several bytes
    tcsetattr(STDIN_FILENO, TCSANOW, &user_mode);
  }
  pausing = 0;
  for (int sig = 1; sig < NSIG; ++sig) {
    const auto i = static_cast<std::size_t>(sig);
    if (replaced[i]) sigaction(sig, &previous[i], nullptr);
  }
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);  // what came meanwhile, as it was before
}

}  // namespace sweep::host
