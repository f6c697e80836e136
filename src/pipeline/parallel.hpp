#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "io/stream.hpp"
#include "pipeline/pipeline.hpp"
#include "pipeline/progress.hpp"
#include "solver/problem.hpp"
#include "solver/sweep.hpp"

namespace sweep::pipeline {

// A solve on threads. The calling thread runs the two chains that cannot be
// split: the forward pass, then the back substitution. Beside the back
// substitution, worker threads recompute the segments it will need next, each
// from its checkpoint, and format the values it computes, a chunk at a time; a
// writer thread writes the formatted chunks in order. Every buffer goes round
// a ring of its own, so memory stays bounded whatever N is, and the bytes
// written are those one thread would write.
//
// Ownership: every slot of the two rings has a state, and the state says which
// thread owns the slot's data; states change only under mutex_, which so orders
// each hand-over. The chain owns the checkpoints while it writes them (the
// forward pass) and only reads them after; workers read them after the
// hand-over. The sink is the writer thread's alone from start() to the end of run().
class Parallel {
 public:
  // Threads are started by start(). The buffers and checkpoints are plan's, in
  // the pipeline that makes this.
  Parallel(const Plan& plan, std::span<solver::Node> checkpoints, double* segments, double* values,
           char* text, io::Output& sink, int exponent_digits);
  Parallel(const Parallel&) = delete;
  Parallel& operator=(const Parallel&) = delete;
  // Stops and joins every thread that is still running.
  ~Parallel();

  // Starts the workers and the writer. False when not every thread could be
  // started; none runs then, and the solve can go on on one thread.
  bool start(const solver::Problem& p);

  // Runs the solve of p (as given to start) on the calling thread and the
  // started ones, and waits for all of them. False when a write failed.
  bool run(Progress& progress);

 private:
  enum class Segment : unsigned char { chain, free, computing, ready };
  enum class Chunk : unsigned char { free, filling, filled, formatting, formatted, writing };

  std::span<double> cx(std::size_t slot, std::size_t size) const;
  std::span<double> dx(std::size_t slot, std::size_t size) const;

  // The chain's side.
  void forward(Progress& progress);
  void back(Progress& progress);
  bool publish(std::unique_lock<std::mutex>& lock, bool last);  // the chunk being filled
  // The threads'.
  void work();
  void write();
  void format(std::size_t seq);

  // The one place where the threads are told to stop and are joined.
  void shut_down();

  const Plan& plan_;
  std::span<solver::Node> checkpoints_;
  double* segments_;
  double* values_;
  char* text_;
  io::Output& sink_;
  int exponent_digits_;
  solver::Sweep sweep_{};
  double x1_ = 0, xn_ = 0;
  std::size_t lowest_ = 0;  // the lowest segment that gives a Y

  // The chain's alone.
  std::size_t filling_ = 0;  // values in the chunk being filled

  // Under mutex_.
  std::mutex mutex_;
  std::condition_variable chain_wakes_, workers_wake_, writer_wakes_;
  std::vector<Segment> segment_state_;
  std::vector<Chunk> chunk_state_;
  std::vector<std::size_t> chunk_size_;  // values of a filled chunk; bytes once formatted
  std::size_t to_compute_ = 0;           // segments from lowest_ to this - 1 wait for a worker
  std::size_t published_ = 0;            // chunks handed over by the chain
  std::size_t formatted_next_ = 0;       // the next chunk for a worker to format
  std::size_t written_ = 0;              // chunks written
  bool chain_done_ = false;              // the chain has published its last chunk
  bool stop_ = false;                    // everyone stops: a write failed, or the run ends
  bool failed_ = false;                  // a write failed

  std::vector<std::thread> threads_;  // last: joined before anything above goes
};

}  // namespace sweep::pipeline
