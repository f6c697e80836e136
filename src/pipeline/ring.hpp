#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace sweep::pipeline {

struct Plan;

// The ring of segment buffers of a solve on threads, and what each thread may
// do next: the states of the buffers, the cursors over the segments and their
// pieces, and every change of them. Single-threaded: the threaded solve holds
// its lock around each call, and the calls' results say whom to wake.
//
// The back substitution (the chain) walks the segments K-1 down to the lowest
// that gives a value. A segment's buffer, slot k % S of S, in the order of its
// states:
//   free       its last piece is written (or the forward pass left nothing in
//              it): a worker may recompute into it the segment S below;
//   computing  a worker recomputes segment k's CX and DX into it (and, with
//              the plan's together above 1, up to together - 1 of the next
//              lower ones beside it, as far as their buffers are free too;
//              with its all_together, only once all their buffers are free,
//              or those of all the segments left);
//   ready      waiting for the chain;
//   chain      the chain substitutes back over it;
//   listed     its values, cut into pieces of the plan's chunk, are formatted
//              by workers, each piece into its own text, and written by the
//              writer, in order; after its last piece, free.
// The forward pass leaves the top S segments ready (forward_done).
//
// Why nothing waits forever (while no one stops):
// - A listed buffer comes free. Workers take pieces before anything else, and a
//   worker ends only when the chain is done and every piece is taken, so every
//   piece is formatted; the writer writes them in the order listed and ends only
//   when every listed piece is written. So every listed buffer comes free, the
//   lower ones after the higher.
// - The chain never waits for a segment nobody will compute. It waits only for
//   segment c, the next below the last it listed. Either c is ready or computing
//   already, or c is the highest of the segments still to compute: its slot held
//   segment c + S, which the chain listed, so it comes free (above), and from
//   then on every worker that finds no piece takes c. Workers end only once the
//   chain is done. Where segments are recomputed all together, c waits for the
//   buffers of the ones below it that go with it too; each of them holds a
//   segment above c, all listed, so they come free as well.
// - Every listed piece has a worker: listing wakes one, each worker that takes a
//   piece wakes another while pieces are left, and none ends while one is left.
// - The writer's next piece is formatted by the thread that took it (a worker,
//   or the chain while it would wait), which wakes the writer; the chain's being
//   done wakes everyone. The chain takes a piece only when it cannot go on, and
//   after it looks again: a segment made ready meanwhile waits for it no longer
//   than a piece takes.
// - While it would wait, the chain may take the segment it waits for, when that
//   is the next to compute and its buffer is free (take_awaited_segment): it
//   then recomputes it itself and waits for nobody.
// After stop(), every thread is told it is done at its next call, whatever it
// was waiting for.
class Ring {
 public:
  enum class State : unsigned char { free, computing, ready, chain, listed };

  // What a worker is to do next.
  struct Work {
    enum Kind : unsigned char { none, piece, segment, done } kind = none;
    std::size_t seq = 0;    // piece: of the seq-th segment listed (0: the highest)
    std::size_t index = 0;  // piece: its index within the segment
    std::size_t k = 0;      // segment: the segment to recompute
    std::size_t count = 1;  // segment: and the count - 1 below it, side by side
  };

  // A piece the writer may write: formatted, in the order listed.
  struct Written {
    std::size_t slot, piece, bytes;
  };

  enum class Turn : unsigned char { wait, go, done };

  // The buffers of plan (segment_slots of them, the segments of its segment
  // size, the pieces of its chunk). Throws std::bad_alloc when its bookkeeping
  // cannot be had.
  explicit Ring(const Plan& plan);

  // The forward pass has written the top segments into the buffers.
  void forward_done();

  // The chain: whether it may take its next segment (go), waits (wait), or is
  // done or stopped (done).
  Turn chain_turn() const;
  // Takes it: chain_turn() gave go. Returns the segment.
  std::size_t take_for_chain();
  // The chain substituted back over the segment it took: its values are listed.
  // Returns whether the chain is done with it.
  bool list();

  // The next work for a worker, taken: a piece to format before a segment to
  // recompute; nothing yet; or done.
  Work take_work();
  // The next piece to format, taken, or none: for the chain while it waits.
  Work take_piece();
  // The segment the chain waits for (and those below it that go with it, as
  // take_work would give them), taken, when no worker has taken it yet and its
  // buffer is free; or none. For the chain while it waits: rather than wait for
  // a worker to come free, it recomputes the segment itself.
  Work take_awaited_segment();
  // Whether a piece is waiting for a worker.
  bool piece_waiting() const;
  // Segment k is recomputed. Returns whether the chain may wait for it.
  bool computed(std::size_t k);
  // A piece is formatted into bytes of text. Returns whether the writer may
  // wait for it.
  bool formatted(const Work& piece, std::size_t bytes);

  // The writer: whether pieces are formatted for it to write (go), it waits,
  // or it is done (every piece written, or stopped).
  Turn writer_turn() const;
  // Fills into with the formatted pieces from the next to write on, in order,
  // as many as there are and into holds; returns how many.
  std::size_t writable(std::span<Written> into) const;
  // The first count pieces writable gave are written. Returns how many buffers
  // that left free.
  std::size_t written(std::size_t count);

  // Everyone stops: a write failed, or the run is cut short.
  void stop();
  bool stopped() const { return stopped_; }

  // The buffer of segment k, and that of the seq-th segment listed.
  std::size_t slot_of(std::size_t k) const { return k % slots_.size(); }
  std::size_t segment_listed(std::size_t seq) const { return segments_ - 1 - seq; }
  State state(std::size_t slot) const { return slots_[slot].state; }
  // Pieces of segment k.
  std::size_t pieces_of(std::size_t k) const;
  // The lowest segment that gives a value.
  std::size_t lowest() const { return lowest_; }

 private:
  static constexpr std::size_t kNotFormatted = ~std::size_t{0};

  struct Slot {
    State state = State::chain;  // the forward pass has it first
    std::size_t pieces = 0;      // when listed: pieces of its values
  };

  std::size_t N_, B_, chunk_, segments_, lowest_;
  std::vector<Slot> slots_;
  std::vector<std::size_t> piece_bytes_;  // a slot's pieces: bytes formatted, or kNotFormatted
  std::size_t max_pieces_;
  std::size_t together_;
  bool all_together_;
  std::size_t chain_next_;      // the segment the chain needs next, unless chain_done_
  bool chain_done_ = false;     // the chain has listed the lowest segment
  std::size_t to_compute_ = 0;  // segments lowest_ .. to_compute_ - 1 wait for a worker
  std::size_t listed_ = 0;      // segments the chain has listed, from the right end
  std::size_t format_seq_ = 0, format_piece_ = 0;  // the next piece for a worker
  std::size_t write_seq_ = 0, write_piece_ = 0;    // the next piece to write
  bool stopped_ = false;

  // The highest segment still to compute (and up to the plan's together - 1
  // below it, as far as their buffers are free too), taken, when its buffer is
  // free (and, where the plan has them all together, theirs too); or none.
  Work take_segment();

  std::size_t& bytes_of(std::size_t slot, std::size_t piece) {
    return piece_bytes_[slot * max_pieces_ + piece];
  }
  std::size_t bytes_of(std::size_t slot, std::size_t piece) const {
    return piece_bytes_[slot * max_pieces_ + piece];
  }
};

}  // namespace sweep::pipeline
