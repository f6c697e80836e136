#pragma once

// The process's signal actions, in one place: a handler of ours set for a
// signal, the action it replaced kept, and that action given back. The
// progress line and the wait for a key (linux_terminal.cpp) each handle the
// signals that would end or stop the process while they hold the terminal.
//
// handle_signal and restore_signal are called by one thread at a time, never
// from a handler, with the signals they change held back in that thread
// (SignalsHeld), so that no handler finds an action half set. A signal handled
// twice keeps the action it had before the first handler: restore_signal gives
// that back.

#include <signal.h>

namespace sweep::host {

using SignalHandler = void (*)(int);

// Whether a signal the process ignores, when a handler is set for it, is
// handled all the same or stays ignored.
enum class WhenIgnored : bool { stays, handled };

// Sets handler as sig's action, with mask held back while it runs, and keeps
// the action it replaces. False where sig is ignored and stays so, or the
// system refuses (some signals are the C library's own): sig's action is then
// as it was.
bool handle_signal(int sig, SignalHandler handler, const sigset_t& mask, WhenIgnored ignored);

// Gives sig back the action handle_signal replaced, if it replaced one.
void restore_signal(int sig);

// Ends the process by sig's default action, from within sig's handler: sig is
// held back until the handler returns, and then delivered. Async-signal-safe.
void end_by(int sig);

// Stops the process by the default action of sig, a stop signal, from within
// sig's handler, and returns once the process is continued, with sig's action
// as it was. A process group with no shell to continue it, whose stop the
// kernel discards, goes on at once. Async-signal-safe.
void stop_by(int sig);

// The signals of a set held back in the calling thread while this lives, and
// the thread's mask as it was then given back.
class SignalsHeld {
 public:
  explicit SignalsHeld(const sigset_t& held) { pthread_sigmask(SIG_BLOCK, &held, &mask_); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &mask_, nullptr); }

 private:
  sigset_t mask_{};
};

}  // namespace sweep::host
