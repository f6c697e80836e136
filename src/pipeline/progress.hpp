#pragma once

#include <chrono>
#include <cstdint>

#include "host/host.hpp"

namespace sweep::pipeline {

// When the progress line first appears, and how often it is rewritten.
struct ProgressTiming {
  std::chrono::steady_clock::duration after = std::chrono::seconds(1);
  std::chrono::steady_clock::duration every = std::chrono::milliseconds(100);
};

// How far a long solve is, as one line on a terminal: "Вычислено: 37 %", or
// "37 %" alone where the window is too narrow for that, or nothing where it is
// too narrow for either. It appears only once the solve has taken `after`, is
// rewritten at most once an `every`, and is erased by finish(), before anything
// else is written there. Made with no line, it shows nothing.
class Progress {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Progress(host::ProgressLine* line = nullptr, ProgressTiming timing = {});
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress() { finish(); }

  // done of total steps of work are done; cheap when nothing is to be shown.
  void at(std::uint64_t done, std::uint64_t total) {
    if (line_ == nullptr) return;
    const Clock::time_point now = Clock::now();
    if (now >= next_) show(done, total, now);
  }

  // Erases the line, if one was shown. Returns false when that could not be written.
  bool finish();

 private:
  void show(std::uint64_t done, std::uint64_t total, Clock::time_point now);

  host::ProgressLine* line_;
  Clock::duration every_;
  Clock::time_point next_;
  int percent_ = -1;
};

}  // namespace sweep::pipeline
