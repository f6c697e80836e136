#include "pipeline/progress.hpp"

#include <array>
#include <charconv>
#include <string_view>

#include "console/text.hpp"

namespace sweep::pipeline {

Progress::Progress(io::Output* shown_on, ProgressTiming timing)
    : out_(shown_on), every_(timing.every), next_(Clock::now() + timing.after) {}

void Progress::show(std::uint64_t done, std::uint64_t total, Clock::time_point now) {
  next_ = now + every_;
  const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
  if (percent == percent_) return;
  percent_ = percent;
  // "\r" and the line; the percentage only grows, so each line covers the one before.
  std::array<char, 64> line{};
  std::size_t length = 0;
  const auto add = [&](std::string_view s) {
    for (const char c : s)
      line[length++] = c;
  };
  add("\r");
  add(console::text::kProgress);
  std::array<char, 8> digits{};
  add({digits.data(), std::to_chars(digits.begin(), digits.end(), percent).ptr});
  add(console::text::kPercent);
  if (!out_->write({line.data(), length})) {
    out_ = nullptr;  // a terminal that takes nothing shows nothing
    return;
  }
  shown_ = length - 1;
}

bool Progress::finish() {
  if (out_ == nullptr || shown_ == 0) return true;
  std::array<char, 66> blank{};
  blank.fill(' ');
  blank[0] = '\r';
  blank[shown_ + 1] = '\r';
  const std::size_t length = shown_ + 2;
  shown_ = 0;
  return out_->write({blank.data(), length});
}

}  // namespace sweep::pipeline
