#include "host/linux_signals.hpp"

#include <array>
#include <cstddef>

namespace sweep::host {

namespace {

// The actions handle_signal replaced, by signal number.
std::array<struct sigaction, NSIG> previous{};
std::array<bool, NSIG> replaced{};

}  // namespace

bool handle_signal(int sig, SignalHandler handler, const sigset_t& mask, WhenIgnored ignored) {
  const auto i = static_cast<std::size_t>(sig);
  struct sigaction now {};
  if (sigaction(sig, nullptr, &now) != 0) return false;
  if (ignored == WhenIgnored::stays && (now.sa_flags & SA_SIGINFO) == 0 &&
      now.sa_handler == SIG_IGN)
    return false;
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = mask;
  if (sigaction(sig, &action, nullptr) != 0) return false;
  if (!replaced[i]) previous[i] = now;
  replaced[i] = true;
  return true;
}

void restore_signal(int sig) {
  const auto i = static_cast<std::size_t>(sig);
  if (!replaced[i]) return;
  sigaction(sig, &previous[i], nullptr);
  replaced[i] = false;
}

void end_by(int sig) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(sig, &default_action, nullptr);
  raise(sig);
}

void stop_by(int sig) {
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
}

}  // namespace sweep::host
