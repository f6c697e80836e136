/*
 * Keeps a table, indexed by signal number, of handlers in order, the last of them installed in the
 * kernel, beside the action found before the first was set. Adding and removing handlers edit that
 * table and touch the kernel's action only when the top changes. The table has no lock, so end_by
 * and stop_by, which run inside handlers, stay off it and work from the atomic end step and the
 * kernel's own record.
 */
#include "host/linux_signals.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>

namespace sweep::host {

namespace {

// A handler of ours for a signal, and what it holds back while it runs.
struct Ours {
  SignalHandler handler = nullptr;
  sigset_t mask{};
};

// A signal's handlers of ours, the last in force, and the action they replaced:
// the progress line's, the pause's and the file's at most.
struct Kept {
  struct sigaction replaced {};
  std::array<Ours, 4> ours{};
  std::size_t count = 0;
};

std::array<Kept, NSIG> kept{};

std::atomic<EndStep> end_step{nullptr};
// A lock could be held by the very thread the handler interrupted, which would then wait for
// itself.
static_assert(std::atomic<EndStep>::is_always_lock_free, "end_by reads it in a handler");

bool set_ours(int sig, const Ours& ours) {
  struct sigaction action {};
  action.sa_handler = ours.handler;
  action.sa_mask = ours.mask;
  return sigaction(sig, &action, nullptr) == 0;
}

}  // namespace

bool handle_signal(int sig, SignalHandler handler, const sigset_t& mask, WhenIgnored ignored,
                   Placed placed) {
  Kept& k = kept[static_cast<std::size_t>(sig)];
  if (k.count == k.ours.size()) return false;
  struct sigaction now {};
  // With a handler of ours in force the kernel would report that one, so the kept action is what
  // gets tested.
  if (k.count > 0) {
    now = k.replaced;
  } else if (sigaction(sig, nullptr, &now) != 0) {
    return false;
  }
  if (ignored == WhenIgnored::stays && (now.sa_flags & SA_SIGINFO) == 0 &&
      now.sa_handler == SIG_IGN)
    return false;
  const Ours ours{handler, mask};
  const bool on_top = placed == Placed::over || k.count == 0;
  // The kernel is changed before the table, so a refusal leaves both as they were.
  if (on_top && !set_ours(sig, ours)) return false;
  if (k.count == 0) k.replaced = now;
  // Under means index 0: C placed under {A, B} gives {C, A, B}, with B still in force.
  const std::size_t at = on_top ? k.count : 0;
  std::copy_backward(k.ours.begin() + static_cast<std::ptrdiff_t>(at),
                     k.ours.begin() + static_cast<std::ptrdiff_t>(k.count),
                     k.ours.begin() + static_cast<std::ptrdiff_t>(k.count + 1));
  k.ours[at] = ours;
  ++k.count;
  return true;
}

void restore_signal(int sig, SignalHandler handler) {
  Kept& k = kept[static_cast<std::size_t>(sig)];
  const auto end = k.ours.begin() + static_cast<std::ptrdiff_t>(k.count);
  const auto found =
      std::find_if(k.ours.begin(), end, [handler](const Ours& o) { return o.handler == handler; });
  if (found == end) return;
  const bool on_top = found + 1 == end;
  std::copy(found + 1, end, found);
  --k.count;
  if (!on_top) return;
  if (k.count > 0) {
    set_ours(sig, k.ours[k.count - 1]);
  } else {
    sigaction(sig, &k.replaced, nullptr);
  }
}

bool by_default(int sig) {
  const Kept& k = kept[static_cast<std::size_t>(sig)];
  struct sigaction now {};
  if (k.count > 0) {
    now = k.replaced;
  } else if (sigaction(sig, nullptr, &now) != 0) {
    return false;
  }
  return (now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_DFL;
}

void set_end_step(EndStep step) {
  end_step.store(step);
}

void end_by(int sig) {
  if (const EndStep step = end_step.load()) step();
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
  // Saves the running handler's action, mask and flags included, for the last line to put back.
  sigaction(sig, &default_action, &ours);
  raise(sig);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, sig);
  pthread_sigmask(SIG_UNBLOCK, &just, nullptr);  // the process stops here until continued
  // Held back again before the handler returns to force, so a repeat of sig waits instead of
  // nesting.
  pthread_sigmask(SIG_BLOCK, &just, nullptr);
  sigaction(sig, &ours, nullptr);
}

}  // namespace sweep::host
