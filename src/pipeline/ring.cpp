/*
 * Tracks how a fixed set of segment buffers circulates: free, computing, ready, chain, listed,
 * then free again once the last piece is written. It only keeps state; recomputing, formatting and
 * output are up to the callers. Work is taken by one call and reported finished by another, which
 * returns a Wake naming the threads that may now have something to do. Segments are handled from
 * the highest down, and for listed ones write_seq_ <= format_seq_ <= listed_ holds. Nothing here
 * locks or waits, so threads sharing a Ring must serialise their calls.
 */
#include "pipeline/ring.hpp"

#include <algorithm>
#include <cassert>

#include "pipeline/pipeline.hpp"
#include "solver/sweep.hpp"

namespace sweep::pipeline {

Ring::Ring(const Plan& plan)
    : N_(plan.N),
      B_(plan.segment),
      chunk_(plan.chunk),
      segments_(plan.segments),
      // Node 2 gives Y[3], the last value: no segment below its own is needed.
      lowest_(std::min(2 / plan.segment, plan.segments - 1)),
      slots_(plan.segment_slots),
      piece_bytes_(plan.segment_slots * plan.pieces, kNotFormatted),
      max_pieces_(plan.pieces),
      together_(plan.together),
      all_together_(plan.all_together),
      lists_(!plan.listing.table),
      chain_next_(plan.segments - 1) {
  // Plan::for_steps leaves chunk at 0 when there are no workers, so such a plan cannot have a
  // Ring.
  assert(plan.segment_slots >= 1 && plan.segments >= 1 && plan.chunk >= 1);
  assert(pieces_of(segments_ - 1) <= max_pieces_);
}

// At least 1 even where a segment offers no values: the piece indexes step forward before they are
// compared with this count, and would run past a 0.
std::size_t Ring::pieces_of(std::size_t k) const {
  const solver::Offered o = solver::offered_nodes(N_, k * B_, solver::segment_size(N_, B_, k));
  return std::max<std::size_t>(1, solver::segment_count(o.last - o.low, chunk_));
}

Ring::Wake Ring::forward_done() {
  const std::size_t S = slots_.size(), K = segments_;
  for (Slot& slot : slots_)
    slot.state = State::free;
  for (std::size_t k = K > S ? K - S : 0; k < K; ++k)
    slots_[slot_of(k)].state = State::ready;
  // One above the next segment to recompute. With K = 10 and S = 4, segments 6 to 9 are ready and
  // this is 6, so 5 is taken first; with K <= S nothing is left to take.
  to_compute_ = K > S && K - S > lowest_ ? K - S : lowest_;
  // Every buffer holds one of the top segments, which the chain has yet to
  // list: no worker finds anything to take.
  return {};
}

Ring::Turn Ring::chain_turn() const {
  if (stopped_ || chain_done_) return Turn::done;
  return slots_[slot_of(chain_next_)].state == State::ready ? Turn::go : Turn::wait;
}

std::size_t Ring::take_for_chain() {
  assert(chain_turn() == Turn::go);
  slots_[slot_of(chain_next_)].state = State::chain;
  return chain_next_;
}

Ring::Wake Ring::list() {
  const std::size_t slot = slot_of(chain_next_);
  assert(slots_[slot].state == State::chain);
  if (!lists_) {
    // Nothing to format or write: the buffer is free for the segment S below.
    slots_[slot].state = State::free;
    // The three counts move together, so no piece ever appears to be waiting for a worker or the
    // writer.
    format_seq_ = write_seq_ = ++listed_;
    if (chain_next_ != lowest_) {
      --chain_next_;
      return {.workers = 1};
    }
    chain_done_ = true;
    return {.writer = true, .workers = Wake::kEveryWorker};
  }
  slots_[slot].state = State::listed;
  slots_[slot].pieces = pieces_of(chain_next_);
  // Clears the sizes left by the buffer's previous segment, which the writer would otherwise take
  // for finished text.
  std::fill_n(piece_bytes_.begin() + static_cast<std::ptrdiff_t>(slot * max_pieces_), max_pieces_,
              kNotFormatted);
  ++listed_;
  if (chain_next_ != lowest_) {
    --chain_next_;
    return {.workers = 1};  // who wakes another while pieces are left (take_work)
  }
  chain_done_ = true;
  // The writer needs no wake here: formatted() wakes it for the piece it is waiting on.
  return {.workers = Wake::kEveryWorker};  // each to end once the pieces are taken
}

bool Ring::piece_waiting() const {
  return !stopped_ && format_seq_ < listed_;
}

Ring::Work Ring::take_piece() {
  Work w = next_piece();
  w.by_chain = true;
  return w;
}

Ring::Work Ring::next_piece() {
  if (!piece_waiting()) return {};
  const Work w{.kind = Work::piece, .seq = format_seq_, .index = format_piece_};
  if (++format_piece_ == slots_[slot_of(segment_listed(format_seq_))].pieces) {
    ++format_seq_;
    format_piece_ = 0;
  }
  return w;
}

Ring::Work Ring::take_work() {
  if (stopped_) return {.kind = Work::done};
  if (piece_waiting()) {
    // Pieces go before segments, since a buffer comes free only after its text is written.
    Work w = next_piece();
    if (piece_waiting()) w.wake.workers = 1;
    return w;
  }
  if (const Work w = take_segment(); w.kind == Work::segment) return w;
  if (chain_done_) return {.kind = Work::done};
  return {};
}

Ring::Work Ring::take_awaited_segment() {
  if (stopped_ || chain_done_ || to_compute_ != chain_next_ + 1) return {};
  Work w = take_segment();
  w.by_chain = true;
  return w;
}

Ring::Work Ring::take_segment() {
  // The first test also keeps to_compute_ - 1 from wrapping around at 0.
  if (to_compute_ <= lowest_ || slots_[slot_of(to_compute_ - 1)].state != State::free) return {};
  const std::size_t k = to_compute_ - 1;
  std::size_t count = 1;
  // The next lower ones whose buffers are free too, none of them below the
  // lowest, and no buffer taken twice.
  const std::size_t most = std::min({together_, slots_.size(), k - lowest_ + 1});
  while (count < most && slots_[slot_of(k - count)].state == State::free)
    ++count;
  // Where the plan has them recomputed all together, fewer wait for the rest:
  // their buffers come free as the segments above them are written.
  if (all_together_ && count < most) return {};
  to_compute_ -= count;
  for (std::size_t i = 0; i < count; ++i)
    slots_[slot_of(k - i)].state = State::computing;
  return {.kind = Work::segment, .k = k, .count = count};
}

Ring::Wake Ring::computed(const Work& segment) {
  assert(segment.kind == Work::segment && segment.count >= 1 && segment.count <= segment.k + 1);
  for (std::size_t i = 0; i < segment.count; ++i) {
    Slot& slot = slots_[slot_of(segment.k - i)];
    assert(slot.state == State::computing);
    slot.state = State::ready;
  }
  // Whether chain_next_ is among k - count + 1 .. k, written as a sum so that nothing goes below
  // zero: k = 1, count = 2 covers segments 1 and 0.
  const bool awaited =
      !chain_done_ && chain_next_ <= segment.k && chain_next_ + segment.count > segment.k;
  return {.chain = awaited && !segment.by_chain};
}

Ring::Wake Ring::formatted(const Work& piece, std::size_t bytes) {
  assert(piece.kind == Work::piece && bytes != kNotFormatted);
  const std::size_t slot = slot_of(segment_listed(piece.seq));
  assert(slots_[slot].state == State::listed && bytes_of(slot, piece.index) == kNotFormatted);
  bytes_of(slot, piece.index) = bytes;
  // Pieces may finish out of order; one ahead of the writer's position wakes nobody and is picked
  // up later by writable().
  return {.writer = piece.seq == write_seq_ && piece.index == write_piece_};
}

Ring::Turn Ring::writer_turn() const {
  if (stopped_) return Turn::done;
  if (write_seq_ < listed_)
    return bytes_of(slot_of(segment_listed(write_seq_)), write_piece_) != kNotFormatted
               ? Turn::go
               : Turn::wait;
  return chain_done_ ? Turn::done : Turn::wait;
}

// Collects the unbroken run of formatted pieces from the writer's position without moving it: with
// pieces 0, 1 and 3 formatted, it gives 0 and 1. written() then advances past those actually
// written.
std::size_t Ring::writable(std::span<Written> into) const {
  std::size_t count = 0;
  for (std::size_t seq = write_seq_, piece = write_piece_; count < into.size() && seq < listed_;) {
    const std::size_t slot = slot_of(segment_listed(seq));
    const std::size_t bytes = bytes_of(slot, piece);
    if (bytes == kNotFormatted) break;
    into[count++] = {slot, piece, bytes};
    if (++piece == slots_[slot].pieces) {
      ++seq;
      piece = 0;
    }
  }
  return count;
}

Ring::Wake Ring::written(std::size_t count) {
  std::size_t freed = 0;
  for (; count > 0; --count) {
    assert(writer_turn() == Turn::go);
    Slot& slot = slots_[slot_of(segment_listed(write_seq_))];
    if (++write_piece_ == slot.pieces) {
      slot.state = State::free;
      ++write_seq_;
      write_piece_ = 0;
      ++freed;
    }
  }
  // Each freed buffer can take another segment, hence one worker for each.
  return {.workers = freed};
}

// Slot states stay as they are, so work already taken can still be reported.
Ring::Wake Ring::stop() {
  stopped_ = true;
  return {.chain = true, .writer = true, .workers = Wake::kEveryWorker};
}

}  // namespace sweep::pipeline
