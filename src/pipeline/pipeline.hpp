#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "format/lines.hpp"
#include "io/stream.hpp"
#include "io/writer.hpp"
#include "machine/memory.hpp"
#include "pipeline/progress.hpp"
#include "plot/envelope.hpp"
#include "solver/listing.hpp"
#include "solver/problem.hpp"
#include "solver/sweep.hpp"

namespace sweep::pipeline {

// What a solve lists, and how each line is written. The default is the
// listing's first form: the values strictly between x1 and xn, from Y[N-1]
// down to Y[3], six significant digits.
struct Listing {
  bool all = false;    // every computed value, Y[N-1] .. Y[3]
  bool table = false;  // lines of index, abscissa and value, from Y[3] up
  int digits = 6;      // 1 to 17, or format::kShortest

  // Whether this is the listing's first form, written as it always was.
  bool first_form() const { return !all && !table && digits == 6; }
  // The line format, with exponent_digits and for a table x1 and h left to the solve.
  format::LineFormat line() const { return {.digits = digits, .table = table}; }
};

// How a solve is laid out. The program takes the defaults; tests and benchmarks
// choose small segments, thresholds and thread counts to reach every path.
struct Settings {
  // What is listed, and how.
  Listing listing;
  // Whether the values are summed up for a picture as well (Pipeline::envelope).
  bool plot = false;
  // Nodes a segment: the forward pass keeps one checkpoint a segment, and the
  // back pass recomputes one segment at a time.
  std::size_t segment = std::size_t{1} << 14;
  // Worker threads that recompute segments and format values beside the chain
  // of the back substitution; below 0, as many as the cores the process may use
  // leave beside the chain and the writer (workers_for); 0, none. A writer
  // thread comes with them.
  int workers = -1;
  // Below this many steps a run starts no thread: starting them costs more
  // than they save.
  std::size_t threshold = std::size_t{1} << 17;
  // Values handed to a worker to format at a time; 0, as the plan chooses
  // (Plan::for_steps).
  std::size_t chunk = 0;
  // What the checkpoints and the segment buffers take at most, with segments
  // of the default size or larger; run() lowers it to what the host allows
  // (Host::storage), so that the process stays within machine::kRunMemory.
  // Where the checkpoints of a large N leave less room, fewer segment buffers
  // go round the ring (two at least).
  std::uint64_t storage = machine::kSolveStorage;
  // When a long run first shows how far it is, and how often it says it again.
  ProgressTiming progress;
  // The cores the process may use and the most threads it may start beside
  // the calling one: run() sets them from the host.
  unsigned cores = 1;
  unsigned max_threads = 0;
};

// The workers a solve of N steps takes with these settings.
std::size_t workers_for(std::size_t N, const Settings& settings);

// What a solve of N steps is given: sizes and counts of its buffers.
struct Plan {
  Listing listing;  // what is listed, and how
  std::size_t N = 0;
  std::size_t segment = 0;        // nodes a segment, 1 .. N
  std::size_t segments = 0;       // segment_count(N, segment): checkpoints
  std::size_t workers = 0;        // 0: no thread at all
  std::size_t segment_slots = 0;  // slots of one segment's CX and DX (then its Y)
  std::size_t chunk = 0;          // values a piece: formatted by one worker at a time
  std::size_t pieces = 0;         // pieces of a segment, at most
  std::size_t piece_text = 0;     // bytes of a piece's formatted lines
  std::size_t tops = 0;           // for a table: segments, each with the Y entering it kept
  std::size_t together = 1;       // segments a worker recomputes at a time, side by side, at most
  bool all_together = false;      // and only that many (or all that are left)
  bool bound = false;             // each thread is bound to a core of its own (machine::Cores)
  bool plot = false;              // the values summed up for a picture: an Envelope

  static Plan for_steps(std::size_t N, const Settings& settings);
  std::uint64_t slot_bytes() const;  // one segment's CX and DX, and its text
  std::uint64_t bytes() const;       // the checkpoints, the kept tops, the slots, the envelope
};

// The storage of one solve and the order of its steps: the checkpoints and
// buffers, allocated right after N is known, so that a run that cannot have them is
// refused before anything else is asked; then the sweep with the listing of its
// values, on threads where N is large enough for them to pay.
class Pipeline {
 public:
  // Bytes the storage of a solve of N >= 1 steps takes.
  static std::uint64_t bytes_for(std::int32_t N, const Settings& settings = {});

  // Storage for a solve of N >= 1 steps, or nothing when it cannot be allocated.
  static std::optional<Pipeline> prepare(std::int32_t N, const Settings& settings = {});

  // The same with as many workers as settings give where holds(bytes) says a
  // block of that many bytes may be asked for and the storage can be allocated; else
  // with fewer, and finally on the calling thread alone. The listing is the same
  // whichever it is. Nothing when not even one thread's storage can be allocated:
  // bytes_alone(N, settings) then says what that needs.
  template <class Holds>
  static std::optional<Pipeline> prepare_within(std::int32_t N, const Settings& settings,
                                                Holds holds);

  // Bytes the storage of a solve of N >= 1 steps on the calling thread alone takes.
  static std::uint64_t bytes_alone(std::int32_t N, const Settings& settings = {});

  // Solves p (p.N as prepared) and lists each Y[N-1] down to Y[3] that lies
  // strictly between x1 and xn (with the listing's all, every one), in that
  // order, after what out holds; for a table, rows of the same values from
  // Y[3] up, in a second pass over the segments. On one thread the lines go
  // through out; with threads, out is flushed first and the lines, formatted as
  // out formats them, go straight to its Output from a writer thread. progress
  // is told how far the solve is. Returns false when some output could not be
  // written; the solve then stops as soon as it can. With the plan's plot every
  // value is summed up in envelope() as well, by the threads that format them.
  bool solve(const solver::Problem& p, io::Writer& out, Progress& progress);

  const Plan& plan() const { return plan_; }
  // With the plan's plot: every value of the last solve summed up, once it is done.
  const plot::Envelope* envelope() const { return envelope_.get(); }

 private:
  Pipeline() = default;
  // The solve on the calling thread alone; it stops once out.ok() is false.
  bool solve_alone(const solver::Problem& p, io::Writer& out, Progress& progress);
  solver::SegmentSlots slots() const {
    return {segments_.get(), plan_.segment, plan_.segment_slots};
  }

  Plan plan_;
  std::unique_ptr<solver::Node[]> checkpoints_;
  std::unique_ptr<double[]> segments_;        // laid out as solver::SegmentSlots: slots()
  std::unique_ptr<char[]> text_;              // segment_slots times pieces pieces of lines
  std::unique_ptr<double[]> tops_;            // plan_.tops: the Y entering each segment from above
  std::unique_ptr<plot::Envelope> envelope_;  // with plan_.plot
};

template <class Holds>
std::optional<Pipeline> Pipeline::prepare_within(std::int32_t N, const Settings& settings,
                                                 Holds holds) {
  if (N < 1) return std::nullopt;
  Settings fewer = settings;
  for (std::size_t w = Plan::for_steps(static_cast<std::size_t>(N), settings).workers;; --w) {
    fewer.workers = static_cast<int>(w);
    if (holds(bytes_for(N, fewer))) {
      if (std::optional<Pipeline> p = prepare(N, fewer)) return p;
    }
    if (w == 0) return std::nullopt;
  }
}

}  // namespace sweep::pipeline
