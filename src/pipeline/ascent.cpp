/*
 * Tracks a table's second pass with two rising cursors and one number per slot, which is either a
 * mark (kFree, kTaken) or the byte count of finished text. take() advances to_take_, written()
 * follows with to_write_, and the segments between them occupy slots. Each change returns whom to
 * wake, leaving the waking to the caller.
 */
#include "pipeline/ascent.hpp"

#include <algorithm>
#include <cassert>

#include "pipeline/pipeline.hpp"

namespace sweep::pipeline {

Ascent::Ascent(const Plan& plan, std::size_t lowest)
    : segments_(plan.segments),
      together_(std::clamp<std::size_t>(plan.together, 1, plan.segment_slots)),
      slots_(plan.segment_slots, kFree),
      to_take_(lowest),
      to_write_(lowest) {
  assert(plan.segment_slots >= 1 && lowest < plan.segments);
}

Ring::Wake Ascent::begin() {
  begun_ = true;
  return {.workers = Ring::Wake::kEveryWorker};
}

Ascent::Take Ascent::take() {
  // Tested before begun_, so a stop ahead of begin() still releases the takers.
  if (stopped_ || to_take_ == segments_) return {.kind = Take::done};
  if (!begun_) return {};
  std::size_t count = 0;
  const std::size_t most = std::min(together_, segments_ - to_take_);
  // With 4 slots, together_ 3 and lowest 0, the first call takes 0 to 2, the next only 3, since
  // segment 4 needs slot 0.
  while (count < most && slots_[slot_of(to_take_ + count)] == kFree)
    slots_[slot_of(to_take_ + count++)] = kTaken;
  if (count == 0) return {};
  Take t{.kind = Take::segments, .k = to_take_, .count = count};
  to_take_ += count;
  if (to_take_ == segments_) t.wake.workers = Ring::Wake::kEveryWorker;
  return t;
}

Ring::Wake Ascent::formatted(std::size_t k, std::size_t bytes) {
  assert(k < to_take_ && k >= to_write_ && slots_[slot_of(k)] == kTaken && bytes < kFree);
  slots_[slot_of(k)] = bytes;
  return {.writer = k == to_write_};
}

Ring::Turn Ascent::writer_turn() const {
  if (stopped_ || to_write_ == segments_) return Ring::Turn::done;
  return to_write_ < to_take_ && slots_[slot_of(to_write_)] < kFree ? Ring::Turn::go
                                                                    : Ring::Turn::wait;
}

std::size_t Ascent::writable(std::span<Ring::Written> into) const {
  std::size_t count = 0;
  // The to_take_ bound keeps a full ring of formatted slots from being listed twice.
  for (std::size_t k = to_write_; count < into.size() && k < to_take_; ++k) {
    const std::size_t bytes = slots_[slot_of(k)];
    // Both marks are at least kFree, so one comparison ends the run.
    if (bytes >= kFree) break;
    into[count++] = {slot_of(k), 0, bytes};
  }
  return count;
}

Ring::Wake Ascent::written(std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    assert(writer_turn() == Ring::Turn::go);
    slots_[slot_of(to_write_++)] = kFree;
  }
  return {.workers = count};
}

Ring::Wake Ascent::stop() {
  stopped_ = true;
  return {.chain = true, .writer = true, .workers = Ring::Wake::kEveryWorker};
}

}  // namespace sweep::pipeline
