#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <span>
#include <thread>
#include <vector>

#include "host/sync.hpp"
#include "io/stream.hpp"
#include "pipeline/pipeline.hpp"
#include "pipeline/progress.hpp"
#include "solver/problem.hpp"
#include "solver/sweep.hpp"

namespace sweep::pipeline {

// A solve on threads. The calling thread runs the two chains that cannot be
// split: the forward pass, then the back substitution. Beside the back
// substitution, worker threads recompute the segments it will need next, each
// from its checkpoint, and format the values it leaves, a piece of a segment at
// a time; a writer thread writes the formatted pieces in order. The segment
// buffers go round a ring, so memory stays bounded whatever N is, and the bytes
// written are those one thread would write.
//
// A segment's buffer, in the order of its states:
//   computing  a worker recomputes the segment's CX and DX into it;
//   ready      waiting for the chain;
//   chain      the chain substitutes back over it, leaving each Y over the DX
//              it was the last to need (its own stores then stay in its cache);
//   listed     its values are cut into pieces, each formatted by a worker into
//              the buffer's text and then written by the writer, in order;
//   free       once its last piece is written: a worker may recompute into it
//              the segment the ring's length below.
// (The forward pass fills the ring first, and the chain owns it until it ends.)
// Every state changes under mutex_, which so orders each hand-over of the data
// the state gives to one thread. The checkpoints are the chain's while it writes
// them and only read after. The sink is the writer thread's alone from start()
// to the end of run().
class Parallel {
 public:
  // Threads are started by start(). The buffers and checkpoints are plan's, in
  // the pipeline that makes this.
  Parallel(const Plan& plan, std::span<solver::Node> checkpoints, double* segments, char* text,
           io::Output& sink, int exponent_digits);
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
  bool run(Progress& progress);

 private:
  enum class State : unsigned char { chain, free, computing, ready, listed };

  static constexpr std::size_t kNotFormatted = ~std::size_t{0};

  struct Slot {
    State state = State::chain;
    std::size_t pieces = 0;               // when listed: pieces of its values
    std::vector<std::size_t> piece_size;  // bytes of each formatted piece, or kNotFormatted
  };

  std::span<double> cx(std::size_t slot, std::size_t size) const;
  std::span<double> dx(std::size_t slot, std::size_t size) const;
  char* text(std::size_t slot, std::size_t piece) const;
  std::size_t slot_of_listed(std::size_t seq) const;  // the seq-th segment the chain listed

  void forward(Progress& progress);
  void back(Progress& progress);
  void work();
  // A piece of the values of a listed segment: the seq-th from the right end.
  struct Piece {
    std::size_t seq, index;
  };
  std::size_t format(const Piece& piece) const;
  void write();

  // The one place where the threads are told to stop and are joined.
  void shut_down();

  const Plan& plan_;
  std::span<solver::Node> checkpoints_;
  double* segments_;
  char* text_;
  io::Output& sink_;
  int exponent_digits_;
  solver::Sweep sweep_{};
  double x1_ = 0, xn_ = 0;
  std::size_t lowest_ = 0;  // the lowest segment that gives a Y

  host::Lock mutex_;
  host::Condition chain_wakes_, workers_wake_, writer_wakes_;
  // Under mutex_.
  std::vector<Slot> slots_;
  std::size_t to_compute_ = 0;  // segments lowest_ .. to_compute_ - 1 wait for a worker
  std::size_t listed_ = 0;      // segments the chain has listed, from the right end
  std::size_t format_seq_ = 0, format_piece_ = 0;  // the next piece for a worker to format
  std::size_t write_seq_ = 0, write_piece_ = 0;    // the next piece to write
  bool chain_done_ = false;                        // the chain has listed its last segment
  bool stop_ = false;    // everyone stops: a write failed, or the run is cut short
  bool failed_ = false;  // a write failed

  // Counts what may give a worker something to do; changed under mutex_, read
  // without it by a worker that looks for work before it sleeps.
  std::atomic<unsigned> work_posted_{0};
  static constexpr std::chrono::microseconds kLookFor{50};

  std::vector<std::thread> threads_;  // last: joined before anything above goes
};

}  // namespace sweep::pipeline
