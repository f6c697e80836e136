#include "pipeline/progress.hpp"

#include <array>
#include <charconv>
#include <string_view>

#include "console/text.hpp"

namespace sweep::pipeline {

Progress::Progress(host::ProgressLine* line, ProgressTiming timing)
    : line_(line), every_(timing.every), next_(Clock::now() + timing.after) {}

void Progress::show(std::uint64_t done, std::uint64_t total, Clock::time_point now) {
  next_ = now + every_;
  const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
  if (percent == percent_) return;
  percent_ = percent;
  // The words and the percentage, or the percentage alone, as the widest of
  // each (at 100 %) fits: the form does not change as the figure grows.
  constexpr std::string_view words = console::text::kProgress;
  constexpr std::string_view sign = console::text::kPercent;
  constexpr std::size_t kShortest = 3 + sign.size();
  std::array<char, words.size() + kShortest> line{};
  std::size_t length = 0;
  const auto add = [&](std::string_view s) {
    for (const char c : s)
      line[length++] = c;
  };
  const std::size_t width = line_->width();
  const bool worded = width >= words.size() + kShortest;
  if (worded) add(words);
  std::array<char, 8> digits{};
  add({digits.data(), std::to_chars(digits.begin(), digits.end(), percent).ptr});
  add(sign);
  const bool shown =
      worded || width >= kShortest ? line_->show({line.data(), length}) : line_->erase();
  if (!shown) line_ = nullptr;  // a terminal that takes nothing shows nothing
}

bool Progress::finish() {
  if (line_ == nullptr) return true;
  const bool erased = line_->erase();
  line_ = nullptr;
  return erased;
}

}  // namespace sweep::pipeline
