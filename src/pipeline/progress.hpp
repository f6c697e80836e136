#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "host/host.hpp"

namespace sweep::pipeline {

// When the progress line first appears, and how often it is rewritten.
struct ProgressTiming {
  std::chrono::steady_clock::duration after = std::chrono::seconds(1);
  std::chrono::steady_clock::duration every = std::chrono::milliseconds(100);
};

// What the progress line says around the percentage, in the bytes
// host::ProgressLine::show takes: the words before it, which the line leaves out
// where the window is too narrow for them, and the sign after it. The caller's:
// the program's are texts of the console.
struct ProgressWords {
  std::string_view before;
  std::string_view sign;
};

// How far a long solve is, as one line on a terminal: the words, the percentage
// and its sign ("Вычислено: 37 %"), or the percentage and its sign alone
// ("37 %") where the window is too narrow for that, or nothing where it is
// too narrow for either. It appears only once the solve has taken `after`, is
// rewritten at most once an `every`, and is erased by finish(), before anything
// else is written there. Made with no line, it shows nothing. The words, the
// widest percentage and the sign fit in host::kLongestLine.
class Progress {
 public:
  using Clock = std::chrono::steady_clock;

  Progress(host::ProgressLine* line, ProgressWords words, ProgressTiming timing = {});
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
  ProgressWords words_;
  Clock::duration every_;
  Clock::time_point next_;
  int percent_ = -1;
};

}  // namespace sweep::pipeline
