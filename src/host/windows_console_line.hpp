#pragma once

// The line on a Windows console that says how far a long run is. It is written
// by one thread; while it is on screen, a control handler, which the system
// runs on a thread of its own for Ctrl+C, Ctrl+Break and the window's closing,
// erases it under the same lock before the process ends.

#include <cstddef>
#include <string_view>

#include "host/host.hpp"

namespace sweep::host {

// The progress line on the console of standard error, written through err.
// One a process.
class ConsoleLine final : public ProgressLine {
 public:
  explicit ConsoleLine(io::Output& err) : err_(err) {}
  // The console window's width less one column, at each call; 79 where it is
  // not known.
  std::size_t width() override;
  bool show(std::string_view text) override;
  bool erase() override;
  // What the control handler does: erases the line, and no more is shown.
  void end();

 private:
  bool erase_locked();

  io::Output& err_;
  std::size_t columns_ = 0;  // of the line on screen; 0: none
  bool handled_ = false;     // the control handler is set
  bool ended_ = false;
};

}  // namespace sweep::host
