#pragma once

// The process's signal actions, in one place: handlers of ours set for a
// signal, the action they replaced kept, and that action given back. The
// progress line and the wait for a key (linux_terminal.cpp) each handle the
// signals that would end or stop the process while they hold the terminal; a
// file not yet whole (linux_files.cpp) is removed by one that would end it.
//
// handle_signal and restore_signal are called by one thread at a time, never
// from a handler, with the signals they change held back in that thread
// (SignalsHeld), so that no handler finds an action half set. Handlers of ours
// for one signal are kept in order, the one on top in force: removing one
// puts the one beneath it (or, below all, the action they replaced) in force
// where it was on top, and changes nothing where it was not. Every handler of
// ours that ends the process does so by end_by, which takes the end step first.

#include <signal.h>

namespace sweep::host {

using SignalHandler = void (*)(int);

// Whether a signal the process ignores, when a handler is set for it, is
// handled all the same or stays ignored.
enum class WhenIgnored : bool { stays, handled };

// Where a handler goes among those of ours for the same signal: over them (in
// force), or under them, in force only once they are removed.
enum class Placed : bool { over, under };

// Sets handler for sig, with mask held back while it runs, over or under the
// handlers of ours set for it, and keeps the action they replace. False where
// sig is ignored and stays so, or the system refuses (some signals are the C
// library's own): sig's action is then as it was.
bool handle_signal(int sig, SignalHandler handler, const sigset_t& mask, WhenIgnored ignored,
                   Placed placed = Placed::over);

// Removes handler from those of ours for sig, if it is among them: see above.
void restore_signal(int sig, SignalHandler handler);

// Whether sig's action, beneath the handlers of ours, is the system's default.
bool by_default(int sig);

// What end_by does first, from within a handler: async-signal-safe; nullptr
// for nothing.
using EndStep = void (*)();
void set_end_step(EndStep step);

// Ends the process by sig's default action, from within sig's handler, after
// the end step: sig is held back until the handler returns, and then
// delivered. Async-signal-safe.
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
