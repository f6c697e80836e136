#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "pipeline/ring.hpp"

namespace sweep::pipeline {

struct Plan;

// The segment buffers of a table's second pass on threads, and what each
// thread may do next. There the segments are independent: each is recomputed
// from its checkpoint and substituted back from the Y the first pass kept for
// it, so whoever takes one does it whole, its rows formatted into its slot's
// text; the writer writes the slots in ascending order of their segments.
// Single-threaded, as Ring is: the threaded solve holds its lock around each
// call and wakes the threads a change's Wake names once the change is made;
// a thread looks again under the lock before it sleeps (Signal: a waker's
// wake_one reaches one thread, which looks, or sleeps and is woken).
//
// Segments lowest .. K-1, segment k in slot k % S. A slot is
//   free       its segment is written (at first, every slot): a taker may
//              take the segment S above;
//   taken      its segment is recomputed, substituted and formatted;
//   formatted  its text waits for the writer.
// Takers (the workers, and the calling thread once its first pass is done)
// take the next segments in ascending order, up to the plan's together at a
// time where their slots are all free, side by side.
//
// Why nothing waits forever (while no one stops):
// - Before begin(), takers wait for it; begin() wakes every one.
// - A taker that holds segments never waits until it has formatted them: it
//   calls formatted() for each, which wakes the writer when one of them is
//   the next to write.
// - The writer waits only for the next segment to write, w. Either w is taken
//   (its taker formats it and wakes the writer), or w is the next to take:
//   every segment below it is written, so w's slot, which held w - S, is free,
//   and take() gives w to the next taker that asks. Takers wait only when the
//   next segment's slot is not free; a slot comes free only in written(),
//   which wakes a taker for each slot it frees, and a taker that did its
//   segments asks again before it sleeps.
// - A taker waits only for the next segment's slot, which holds the segment S
//   below, taken already: it is formatted and written in turn (above), and its
//   written() wakes a taker. Once none is left to take, the taking of the last
//   wakes every taker that waits, and each is told it is done.
// After stop(), every thread is told it is done at its next call.
class Ascent {
 public:
  // What a taker is to do next: segments k .. k + count - 1, nothing yet, or
  // nothing more.
  struct Take {
    enum Kind : unsigned char { none, segments, done } kind = none;
    std::size_t k = 0;
    std::size_t count = 0;
    Ring::Wake wake{};  // whom its taking lets go on
  };

  // The slots of plan, for its segments from lowest up (Ring::lowest()).
  // Throws std::bad_alloc when its bookkeeping cannot be allocated.
  Ascent(const Plan& plan, std::size_t lowest);

  // The calling thread: the first pass is done and every segment's Y from
  // above is kept. Wakes every worker.
  Ring::Wake begin();

  // A taker: the next segments, taken; none while their slot is not free or
  // before begin(); done once every segment is taken, or on stop(). Taking
  // the last wakes every worker, each to be told it is done.
  Take take();
  // A taker: segment k, of a Take it holds, is formatted into bytes of its
  // slot's text. Wakes the writer when k is the next to write.
  Ring::Wake formatted(std::size_t k, std::size_t bytes);

  // The writer: whether the next segment is formatted (go), it waits, or every
  // segment is written or the run stopped (done).
  Ring::Turn writer_turn() const;
  // Fills into with the formatted segments from the next to write on, in
  // order, as many as there are and into holds (piece 0 of each slot);
  // returns how many.
  std::size_t writable(std::span<Ring::Written> into) const;
  // The first count that writable gave are written: their slots are free.
  // Wakes a worker for each.
  Ring::Wake written(std::size_t count);

  // Everyone stops. Wakes everyone.
  Ring::Wake stop();

  std::size_t slot_of(std::size_t k) const { return k % slots_.size(); }

 private:
  static constexpr std::size_t kTaken = ~std::size_t{0};
  static constexpr std::size_t kFree = kTaken - 1;

  std::size_t segments_;
  std::size_t together_;
  std::vector<std::size_t> slots_;  // kFree, kTaken, or the bytes formatted
  std::size_t to_take_;             // the next segment to take
  std::size_t to_write_;            // the next segment to write
  bool begun_ = false;
  bool stopped_ = false;
};

}  // namespace sweep::pipeline
