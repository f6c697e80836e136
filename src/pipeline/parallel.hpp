#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "format/lines.hpp"
#include "io/writer.hpp"
#include "machine/cores.hpp"
#include "pipeline/ascent.hpp"
#include "pipeline/pipeline.hpp"
#include "pipeline/progress.hpp"
#include "pipeline/ring.hpp"
#include "pipeline/signal.hpp"
#include "plot/envelope.hpp"
#include "solver/listing.hpp"
#include "solver/problem.hpp"
#include "solver/sweep.hpp"

namespace sweep::pipeline {

// A solve on threads. The calling thread runs the two chains that cannot be
// split: the forward pass, then the back substitution. Beside the back
// substitution, worker threads recompute the segments it will need next, each
// from its checkpoint, and format the values it leaves, a piece of a segment at
// a time; a writer thread writes the formatted pieces in order. The segment
// buffers go round a ring (Ring, which says what each thread may do and why
// none waits forever), so memory stays bounded whatever N is, and the bytes
// written are those one thread would write.
//
// A table takes two passes (Pipeline::solve). The first is the chain above
// with the workers recomputing ahead of it, but with nothing formatted or
// written: the ring frees each buffer once the chain has substituted over it,
// and the chain keeps the Y entering each segment. In the second the segments
// are independent (Ascent): the workers and the calling thread each take the
// next segments, from the lowest up, recompute, substitute and format them
// into their slots' texts, and the writer writes the slots in order. The same
// threads run both passes: the workers go on to the second once the ring says
// they are done, and the writer waits for the second's first segment.
//
// Where the plan binds them, the chain, the writer and the workers each run on a
// core of their own among those the calling thread may use when the threads
// start, from the one it runs on then; the calling thread may use them all
// again once the solve is done.
//
// Every change of the ring is made under lock_, which so orders each hand-over
// of the data a state gives to one thread, and the threads the change names
// are woken after it, outside the lock (wake, wake_unlocked); the thread bodies
// below do the work outside it.
// The checkpoints are the chain's while it writes them and only read after.
// The writer's Output is the writer thread's alone from start() to the end of
// solve(). The envelope of a picture is summed up by the threads that format,
// each a window of columns of its own at a time, merged under envelope_lock_,
// which guards nothing else and is held for no other wait.
class Parallel {
 public:
  // Threads are started by start(). The buffers, checkpoints and, for a table,
  // the room for the Y entering each segment (tops) and, for a picture, the
  // envelope are plan's, in the pipeline that makes this; the lines go to out's
  // Output, formatted as out formats them, as plan's listing asks.
  Parallel(const Plan& plan, std::span<solver::Node> checkpoints, solver::SegmentSlots slots,
           char* text, double* tops, plot::Envelope* envelope, io::Writer& out);
  Parallel(const Parallel&) = delete;
  Parallel& operator=(const Parallel&) = delete;
  // Stops and joins every thread that is still running.
  ~Parallel();

  // Starts the writer and the workers for the solve of p: all of them, or as
  // many as could be started, a worker at least. False when not even that could
  // be had; none runs then, and the solve can go on on one thread.
  bool start(const solver::Problem& p);

  // Runs the solve on the calling thread and the started ones, and waits for
  // all of them. False when a write failed.
  bool solve(Progress& progress);

 private:
  // Segment k's room for its CX and DX: those of its slot.
  std::pair<std::span<double>, std::span<double>> buffers(std::size_t k) const;
  char* text(std::size_t slot, std::size_t piece) const;

  // The thread bodies.
  void chain(Progress& progress);
  void work();
  // The writer, of the ring's pieces or of a table's segments (Ascent).
  template <class Queue>
  void write(Queue& queue);
  // A table's second pass: taking segments (a worker, and the calling thread
  // once its first pass is done, which says how far the solve is).
  void climb(Progress* progress);

  // Does w, which the calling thread took from the ring: on entry and on
  // return it holds held, which it leaves meanwhile. Wakes whom the taking lets
  // go on, then tells the ring that w is done and wakes whom that lets go on.
  void perform(std::unique_lock<Lock>& held, const Ring::Work& w);
  // Wakes the threads w names. From any thread, with lock_ held or not, once
  // the change of the ring that gave w is made under it.
  void wake(const Ring::Wake& w);
  // The same from a thread that holds held: it leaves the lock meanwhile, where
  // w names anyone, so that no thread waits for the lock through a system call.
  void wake_unlocked(std::unique_lock<Lock>& held, const Ring::Wake& w);
  std::size_t format(const Ring::Work& piece);  // bytes of its text
  // Sums up values[j], node + j's, into the envelope, where there is one. From any thread.
  void gather(std::span<const double> values, std::size_t node);
  void recompute(const Ring::Work& segment) const;
  // The segments of t recomputed, substituted from their kept tops and their
  // rows formatted into their slots' texts; bytes[i] of segment t.k + i.
  void rows(const Ascent::Take& t, std::span<std::size_t> bytes);
  // Tells every thread to stop, when stop, and joins them.
  void end(bool stop);
  // Binds the calling thread, the thread-th of the solve (the chain 0, the
  // writer 1, the workers from 2), to its core, where the plan binds them.
  void bind(std::size_t thread) const;

  const Plan& plan_;
  std::span<solver::Node> checkpoints_;
  solver::SegmentSlots slots_;
  char* text_;
  double* tops_;              // written by the chain in the first pass, read in the second
  plot::Envelope* envelope_;  // under envelope_lock_; nullptr without a picture
  io::Output& sink_;
  int exponent_digits_;
  solver::Sweep sweep_{};
  double x1_ = 0, xn_ = 0;
  format::LineFormat line_{};  // of a listing other than the first form
  solver::Selection take_{};
  machine::Cores cores_;     // where the plan binds: the cores, from start() on
  unsigned first_core_ = 0;  // and the index of the chain's among them

  Lock lock_;
  // Only the workers look before they sleep: the chain and the writer wait
  // the longer, and their looking would take a core from the work they wait for.
  Signal chain_wakes_{std::chrono::microseconds{0}};
  Signal workers_wake_;
  Signal writer_wakes_{std::chrono::microseconds{0}};
  std::optional<Ring> ring_;      // under lock_
  std::optional<Ascent> ascent_;  // under lock_; for a table
  bool failed_ = false;           // under lock_: a write failed
  Lock envelope_lock_;

  std::vector<std::thread> threads_;  // last: joined before anything above goes
};

}  // namespace sweep::pipeline
