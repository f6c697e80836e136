#include "pipeline/pipeline.hpp"

#include <algorithm>
#include <new>
#include <span>

#include "format/general6.hpp"
#include "machine/memory.hpp"
#include "pipeline/parallel.hpp"
#include "solver/listing.hpp"

namespace sweep::pipeline {

namespace {

// From this many cores on, the chain, the writer and each worker are bound to a
// core of their own, with one worker fewer than the cores beside the chain:
// bound, no thread waits for a core another took. Below, the worker more that
// leaving the threads unbound allows counts for more (both measured in
// README's Performance section).
constexpr unsigned kBindFrom = 5;

}  // namespace

std::size_t workers_for(std::size_t N, const Settings& settings) {
  if (N < settings.threshold) return 0;
  if (settings.workers >= 0) return static_cast<std::size_t>(settings.workers);
  // Below kBindFrom the chain has a core of its own, and formats pieces
  // whenever it would wait for a segment; the writer mostly waits on the
  // output, and shares a core with a worker. From two cores up a worker beside
  // the chain pays (bench/compare.py --cores).
  const unsigned n = settings.cores;
  if (n < 2 || settings.max_threads < 2) return 0;
  const unsigned beside = n >= kBindFrom ? 2 : 1;  // the chain, and the writer when bound
  return std::min<std::size_t>(n - beside, settings.max_threads - 1);
}

namespace {

// Up to this many workers the chain waits for recomputed segments
// (bench/compare.py --cores, 1 to 4 cores); with more, it rarely does, and
// several segments at a time would only make it wait longer for the first.
constexpr std::size_t kMostWorkersTogether = 4;

// Values a piece where the workers are more.
constexpr std::size_t kChunkOfMany = 4096;

}  // namespace

Plan Plan::for_steps(std::size_t N, const Settings& settings) {
  Plan plan;
  plan.N = N;
  plan.segment = std::clamp<std::size_t>(settings.segment, 1, N);
  plan.segments = solver::segment_count(N, plan.segment);
  plan.workers = workers_for(N, settings);
  // On one thread, two buffers where two segments are recomputed, so that
  // they are recomputed side by side. (Four save a little time, but need
  // twice the storage a run on one thread needs.)
  plan.segment_slots = plan.segments >= 3 ? 2 : 1;
  if (plan.workers > 0) {
    // Few workers format a segment in one piece: every piece costs the
    // threads a hand-over and often a wake-up, and few workers would not
    // format a segment's pieces side by side anyway. Many format
    // a segment's pieces side by side, so that the writer waits the less.
    const std::size_t chunk = settings.chunk > 0                     ? settings.chunk
                              : plan.workers <= kMostWorkersTogether ? plan.segment
                                                                     : kChunkOfMany;
    plan.chunk = std::clamp<std::size_t>(chunk, 1, plan.segment);
    plan.pieces = solver::segment_count(plan.segment, plan.chunk);
    // The formatter may use kMaxFormatted bytes past the last line as scratch.
    plan.piece_text = plan.chunk * format::kMaxLine + format::kMaxFormatted;
    // A segment's buffer is held from its recomputation until its last line is
    // written: room for each worker to recompute two ahead of the chain while
    // as many are formatted and written behind it, as far as settings.storage
    // goes; two at least, one for the chain and one being recomputed. (With
    // room for one ahead only, the chain waits the longer for recomputed
    // segments.)
    const std::uint64_t checkpoints = std::uint64_t{plan.segments} * sizeof(solver::Node);
    const std::uint64_t room = settings.storage > checkpoints ? settings.storage - checkpoints : 0;
    // Where the workers are fewer than the chain could keep busy, each
    // recomputes up to four segments side by side, in little more time than
    // one; more workers recompute one at a time, which the chain keeps up
    // with. A lone worker waits until four are free: it has no time to spare
    // for one at a time, and the buffers come free one after another (on 3
    // and 4 cores that wait costs more than it saves).
    plan.together = plan.workers <= kMostWorkersTogether ? solver::kSideBySide : 1;
    plan.all_together = plan.workers == 1;
    plan.bound = settings.cores >= kBindFrom && plan.workers + 2 <= settings.cores;
    // No more than there are segments: one more would stay empty.
    const std::uint64_t most = std::min<std::uint64_t>(4 * plan.workers + 4, plan.segments);
    plan.segment_slots = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(room / plan.slot_bytes(), 2, std::max<std::uint64_t>(2, most)));
  }
  return plan;
}

std::uint64_t Plan::slot_bytes() const {
  return std::uint64_t{solver::SegmentSlots::doubles(segment, 1)} * sizeof(double) +
         std::uint64_t{pieces} * piece_text;
}

std::uint64_t Plan::bytes() const {
  return std::uint64_t{segments} * sizeof(solver::Node) +
         std::uint64_t{segment_slots} * slot_bytes();
}

std::uint64_t Pipeline::bytes_for(std::int32_t N, const Settings& settings) {
  return Plan::for_steps(static_cast<std::size_t>(N), settings).bytes();
}

std::uint64_t Pipeline::bytes_alone(std::int32_t N, const Settings& settings) {
  Settings alone = settings;
  alone.workers = 0;
  return bytes_for(N, alone);
}

std::optional<Pipeline> Pipeline::prepare(std::int32_t N, const Settings& settings) {
  if (N < 1) return std::nullopt;
  Pipeline p;
  p.plan_ = Plan::for_steps(static_cast<std::size_t>(N), settings);
  const Plan& plan = p.plan_;
  p.checkpoints_.reset(new (std::nothrow) solver::Node[plan.segments]);
  const std::size_t doubles = solver::SegmentSlots::doubles(plan.segment, plan.segment_slots);
  p.segments_.reset(new (std::nothrow) double[doubles]);
  if (!p.checkpoints_ || !p.segments_) return std::nullopt;
  machine::prefer_large_pages(p.segments_.get(), doubles * sizeof(double));
  if (plan.workers > 0) {
    const std::size_t text_bytes = plan.segment_slots * plan.pieces * plan.piece_text;
    p.text_.reset(new (std::nothrow) char[text_bytes]);
    if (!p.text_) return std::nullopt;
    machine::prefer_large_pages(p.text_.get(), text_bytes);
  }
  return p;
}

bool Pipeline::solve(const solver::Problem& p, io::Writer& out, Progress& progress) {
  if (plan_.workers > 0 && out.exponent_digits() <= format::kMaxLineExponentDigits) {
    if (!out.flush()) return false;  // what out holds goes before the first value
    Parallel parallel(plan_, {checkpoints_.get(), plan_.segments}, slots(), text_.get(), out);
    if (parallel.start(p)) return parallel.solve(progress);
  }
  return solve_alone(p, out, progress);
}

bool Pipeline::solve_alone(const solver::Problem& p, io::Writer& out, Progress& progress) {
  solver::solve(p, plan_.segment, {checkpoints_.get(), plan_.segments}, slots(),
                solver::Listing(out, p.x1, p.xn), [&](std::uint64_t done, std::uint64_t total) {
                  progress.at(done, total);
                  return out.ok();
                });
  return out.ok();
}

}  // namespace sweep::pipeline
