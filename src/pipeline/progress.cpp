#include "pipeline/progress.hpp"

#include <array>
#include <cassert>
#include <charconv>
#include <string_view>

#include "host/line_bytes.hpp"

namespace sweep::pipeline {

namespace {

// The percentage's widest, "100".
constexpr std::size_t kMostDigits = 3;

}  // namespace

Progress::Progress(host::ProgressLine* line, ProgressWords words, ProgressTiming timing)
    : line_(line), words_(words), every_(timing.every), next_(Clock::now() + timing.after) {
  assert(words.before.size() + kMostDigits + words.sign.size() <= host::kLongestLine);
}

void Progress::show(std::uint64_t done, std::uint64_t total, Clock::time_point now) {
  next_ = now + every_;
  const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
  if (percent == percent_) return;
  percent_ = percent;
  // The words and the percentage, or the percentage alone, as the widest of
  // each (at 100 %) fits: the form does not change as the figure grows.
  const std::size_t shortest = kMostDigits + words_.sign.size();
  std::array<char, host::kLongestLine> line{};
  std::size_t length = 0;
  const auto add = [&](std::string_view s) {
    for (const char c : s.substr(0, line.size() - length))
      line[length++] = c;
  };
  const std::size_t width = line_->width();
  const bool worded = width >= words_.before.size() + shortest;
  if (worded) add(words_.before);
  std::array<char, 8> digits{};
  add({digits.data(), std::to_chars(digits.begin(), digits.end(), percent).ptr});
  add(words_.sign);
  const bool shown =
      worded || width >= shortest ? line_->show({line.data(), length}) : line_->erase();
  if (!shown) line_ = nullptr;  // a terminal that takes nothing shows nothing
}

bool Progress::finish() {
  if (line_ == nullptr) return true;
  const bool erased = line_->erase();
  line_ = nullptr;
  return erased;
}

}  // namespace sweep::pipeline
