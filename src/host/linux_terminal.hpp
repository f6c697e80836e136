#pragma once

// The terminal of a Linux console: whether the process may use it, and the
// wait for one key at the end of a run.
//
// Assumes one thread: the wait changes the terminal's mode and the process's
// signal actions, and its handlers, which make only async-signal-safe calls,
// share state with it.

namespace sweep::host {

// Whether this process is in the foreground process group of the terminal on
// standard input: only then may it set the terminal's mode without being stopped
// for it (SIGTTOU) or changing the mode under another job.
bool in_foreground();

// Waits for one key press on the terminal on standard input, without Enter and
// without echo. Every signal that would stop or end the process meanwhile gives
// the terminal the user's mode first, but one the process was started with
// ignored, which stays ignored.
void wait_for_key();

}  // namespace sweep::host
