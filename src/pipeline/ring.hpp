#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace sweep::pipeline {

struct Plan;

// The ring of segment buffers of a solve on threads, and what each thread may
// do next: the states of the buffers, the cursors over the segments and their
// pieces, every change of them, and whom each change lets go on.
// Single-threaded: the threaded solve holds its lock around each call, and
// wakes the threads a change's Wake names once the change is made.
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
// A table's first pass lists nothing: its segments are substituted back only
// for the Y entering each from above, which the chain keeps. The ring then
// writes nothing (its plan's listing is a table): list() frees the buffer at
// once, with no pieces, and wakes a worker for it, as written() would; the
// writer has nothing to wait for and is told it is done once the chain is. The
// argument below holds as it stands, with "listed" read as "free" and no
// pieces to format or write.
//
// Whom to wake. Each change returns the threads it may let go on (a Wake, as
// each call below says); the threaded solve makes the change under its lock
// and wakes them after it, and a thread looks again under the lock before it
// sleeps, so it sees the change or sleeps already when the wake comes. Each
// waits for one answer: the chain for chain_turn(), the writer for
// writer_turn(), a worker for take_work(), which a worker asks again after each
// thing it did. Every change that can end one of these waits wakes the waiter:
// - chain_turn() leaves wait only when the segment the chain needs next is
//   computed (computed wakes the chain, unless the chain computed it itself),
//   or on stop();
// - writer_turn() leaves wait only when its next piece is formatted, or on
//   stop(); listing never ends its wait, since the piece it then needs is one
//   not yet formatted;
// - take_work() gives something where it gave nothing only when a segment is
//   listed, the chain is done (the last list), buffers come free (written), or
//   on stop(). Computing and formatting free nothing a worker could take, and
//   forward_done() neither: every buffer then holds a segment the chain has yet
//   to list.
// A worker that takes a piece wakes another while pieces are left, so that a
// listed segment's pieces are formatted side by side while the chain wakes one
// thread a segment, not one a piece. A wake of one worker goes to one that
// looks for work without the lock or else to one that sleeps (Signal); a
// looker that misses it looks under the lock when its look ends, before it
// sleeps, so the argument below holds whichever thread the wake reaches. A
// thread that changes the ring wakes whom the change names after leaving the
// lock, so that no thread waits for the lock through another's system call.
//
// Why nothing waits forever (while no one stops), given those wakes:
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
// - Every listed piece has a worker: listing wakes one, a worker goes on to the
//   next work while take_work() gives any, and none ends while a piece is left.
// - The writer's next piece is formatted by the thread that took it (a worker,
//   or the chain while it would wait), which wakes the writer. The chain takes a
//   piece only when it cannot go on, and after it looks again: a segment made
//   ready meanwhile waits for it no longer than a piece takes.
// - While it would wait, the chain may take the segment it waits for, when that
//   is the next to compute and its buffer is free (take_awaited_segment): it
//   then recomputes it itself and waits for nobody.
// After stop(), every thread is told it is done at its next call, whatever it
// was waiting for, and stop() wakes them all.
class Ring {
 public:
  enum class State : unsigned char { free, computing, ready, chain, listed };

  // Whom a change may let go on: the threads to wake once it is made.
  struct Wake {
    static constexpr std::size_t kEveryWorker = ~std::size_t{0};
    bool chain = false;
    bool writer = false;
    std::size_t workers = 0;  // how many of the workers that wait, or kEveryWorker
  };

  // What a worker is to do next.
  struct Work {
    enum Kind : unsigned char { none, piece, segment, done } kind = none;
    std::size_t seq = 0;    // piece: of the seq-th segment listed (0: the highest)
    std::size_t index = 0;  // piece: its index within the segment
    std::size_t k = 0;      // segment: the segment to recompute
    std::size_t count = 1;  // segment: and the count - 1 below it, side by side
    bool by_chain = false;  // taken by the chain while it would wait
    Wake wake{};            // whom its taking lets go on
  };

  // A piece the writer may write: formatted, in the order listed.
  struct Written {
    std::size_t slot, piece, bytes;
  };

  enum class Turn : unsigned char { wait, go, done };

  // The buffers of plan (segment_slots of them, the segments of its segment
  // size, the pieces of its chunk). Throws std::bad_alloc when its bookkeeping
  // cannot be allocated.
  explicit Ring(const Plan& plan);

  // The forward pass has written the top segments into the buffers. Wakes
  // nobody.
  Wake forward_done();

  // The chain: whether it may take its next segment (go), waits (wait), or is
  // done or stopped (done).
  Turn chain_turn() const;
  // Takes it: chain_turn() gave go. Returns the segment.
  std::size_t take_for_chain();
  // The chain substituted back over the segment it took: its values are listed.
  // Once it lists the lowest, the chain is done. Wakes a worker for the
  // pieces (for a table's first pass, for the buffer, which comes free at
  // once), or every worker once the chain is done (and the writer, for a
  // table's first pass).
  Wake list();

  // The next work for a worker, taken: a piece to format before a segment to
  // recompute; nothing yet; or done. A piece's wake: another worker while
  // pieces are left.
  Work take_work();
  // The next piece to format, taken, or none: for the chain while it waits.
  // Its wake names nobody.
  Work take_piece();
  // The segment the chain waits for (and those below it that go with it, as
  // take_work would give them), taken, when no worker has taken it yet and its
  // buffer is free; or none. For the chain while it waits: rather than wait for
  // a worker to come free, it recomputes the segment itself. Its wake names
  // nobody.
  Work take_awaited_segment();
  // Whether a piece is waiting for a worker.
  bool piece_waiting() const;
  // The segments of a Work of kind segment are recomputed. Wakes the chain
  // when it needs one of them and a worker computed them.
  Wake computed(const Work& segment);
  // A piece is formatted into bytes of text. Wakes the writer when it is the
  // next to write.
  Wake formatted(const Work& piece, std::size_t bytes);

  // The writer: whether pieces are formatted for it to write (go), it waits,
  // or it is done (every piece written, or stopped).
  Turn writer_turn() const;
  // Fills into with the formatted pieces from the next to write on, in order,
  // as many as there are and into holds; returns how many.
  std::size_t writable(std::span<Written> into) const;
  // The first count pieces writable gave are written. Wakes a worker for each
  // buffer that came free.
  Wake written(std::size_t count);

  // Everyone stops: a write failed, or the run is cut short. Wakes everyone.
  Wake stop();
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
  bool lists_;                  // false for a table's first pass: nothing is written
  std::size_t chain_next_;      // the segment the chain needs next, unless chain_done_
  bool chain_done_ = false;     // the chain has listed the lowest segment
  std::size_t to_compute_ = 0;  // segments lowest_ .. to_compute_ - 1 wait for a worker
  std::size_t listed_ = 0;      // segments the chain has listed, from the right end
  std::size_t format_seq_ = 0, format_piece_ = 0;  // the next piece for a worker
  std::size_t write_seq_ = 0, write_piece_ = 0;    // the next piece to write
  bool stopped_ = false;

  // The next piece to format, taken, or none.
  Work next_piece();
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
