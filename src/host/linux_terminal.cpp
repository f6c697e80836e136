#include "host/linux_terminal.hpp"

#include "host/linux_streams.hpp"

#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace sweep::host {

bool in_foreground() {
  return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

namespace {

// The pause and its signal handlers share these. The handlers make only
// async-signal-safe calls, and keep errno as they found it.
termios user_mode;                              // the terminal's mode before the pause
termios key_mode;                               // one key, no echo
volatile std::sig_atomic_t pausing = 0;         // the pause holds the terminal
std::array<struct sigaction, NSIG> previous{};  // the actions the pause replaced
std::array<bool, NSIG> replaced{};

void set_mode(const termios& mode, int when) {
  if (pausing != 0 && in_foreground()) tcsetattr(STDIN_FILENO, when, &mode);
}

// A signal whose default action ends the process: the user's mode first, then
// that action, so the process ends as the signal says.
void on_ending(int sig) {
  set_mode(user_mode, TCSANOW);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(sig, &default_action, nullptr);
  raise(sig);  // blocked here; delivered when the handler returns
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
  if (raw && in_foreground()) {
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
